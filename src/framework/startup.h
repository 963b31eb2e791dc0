// The program's start-up and quit around the session's main loop, and the
// video settings they turn into the window's mode.
//
// The start-up runs in a fixed order: logs, SDL, sound, cvars, run-time
// classes, input, packages, the game (which reads the configuration), the
// command line's -setvar values, video, the renderer and the console. The
// quit (the platform's "system.host", whatever asked for it) stops the game,
// which writes the configuration, shuts everything down in order and exits
// with code 0.
//
//   session.Main(argc, argv);          // never returns
//   session.Startup(argc, argv);       // benchmarks: then drive the loop themselves
#pragma once

// Applies the -setvar pairs of the command line (again after the
// configuration is read, so the command line wins).
void Cvar_ApplySetvarArguments();

// First run (no configuration yet): the desktop mode of display 0 into the
// video cvars, a borderless window when there are several displays.
void Session_SetupFirstTimeResolution();
// The window's size and mode (the system object's m_width, m_height,
// m_bWindowed, m_displayIndex) from the video cvars and the command line.
void Session_ChooseVideoMode();
// Buffer sizes the video cvars ask for, made valid.
void Session_ValidateBufferSizes();
// The window and its GL context: the steps above, then the system object's
// InitVideo with the video cvars; fatal when there is no window or context.
void Session_InitVideo();

// The rendering interface calls it for every draw it makes: nothing, unless
// the test hook "stalldraws" (ZAV_TEST_HOOKS=1) makes the draws slow.
void Session_TestHookDraw();
