// Screenshots, bug reports and the session's statistics overlays.
//
// `screenshot` asks for the next frame: the main loop calls
// zavSession::WritePendingScreenShot after the overlays are drawn and
// before the buffers are swapped (after a swap the back buffer is undefined),
// which writes the first free "shot%03d.png" under the base path.
// `bugit <title>` writes "<title>.txt" (the game's description of its state)
// and "<title>.png" (one clean frame without console or overlays). `statrhi`
// toggles the rendering interface's counters.
//
// The session is framework code and never includes the renderer: everything
// that touches pixels goes through the session host (sessionHost.h):
//
//   session.ScreenShot();                    // from the command
//   ...draw frame, overlays...
//   sessionLocal->WritePendingScreenShot();   // before the swap
//
// A file that could not be written is reported with a warning and never
// printed as written.
#pragma once

class zavCvar;

// Whether a bug report title may name files under the base path: a plain
// file name (no separator, no "." or "..", no drive colon, no control
// character, not empty).
bool Session_IsPlainFileName(const char *title);

// Whether a screenshot waits for the next WritePendingScreenShot.
bool Session_ScreenShotPending();

extern zavCvar cl_bugreportsavebackbuffer;
