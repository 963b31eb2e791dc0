/*
 * Defines the archived r_finish switch, on by default, and reads it.
 */
#include "rhi/rhiCvars.h"

#include "framework/cvar.h"

ZAV_CVAR(r_finish, "r_finish", "1", CVF_BOOL | CVF_ARCHIVE, "Force a GPU command sync", 0.0f, 1.0f);

bool RHI_FinishEnabled() { return r_finish.GetBool(); }
