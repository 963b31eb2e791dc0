// How a developer tool says why it wrote nothing: one warning that names the
// file it looked for and where it looked, so a silent command never leaves a
// modder guessing.
//
//   Tool_NotFound("exportanimobj", "the animation", "anims/imp_anim.bin");
//   // exportanimobj: nothing written: the animation anims/imp_anim.bin was not
//   // found in the packages (loose files under the base path are read only with developer 1)
//
//   Tool_NothingWritten("buildvis", "%s is empty", name);
//
// Main thread only.
#pragma once

#include "platform/system.h"

// The warning "<tool>: nothing written: <the formatted reason>".
void Tool_NothingWritten(const char *tool, const char *fmt, ...) ZAV_PRINTF(2, 3);

// The reason for a file that reading through the packages did not give: a
// name that was refused, a file that is there but could not be used (its
// reader has warned), a loose file that only developer mode reads, or no
// such file where the packages (and, in developer mode, loose files) look.
void Tool_NotFound(const char *tool, const char *what, const char *name);

// The same for a tool that reads only loose files under the base path.
void Tool_LooseNotFound(const char *tool, const char *what, const char *name);
