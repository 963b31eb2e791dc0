// ZAV_CONSTINIT: marks a static record that must be constant-initialised.
//
// Command, cvar and class records link themselves into lists before main, in
// any order of files; a record still waiting for dynamic initialisation would
// be read half-made. The marker turns that mistake into a compile error where
// the compiler can check it.
//
//   ZAV_CONSTINIT zavCmd s_cmdQuit("quit", Cmd_Quit_f);
#pragma once

#ifndef ZAV_CONSTINIT
#if defined(__clang__)
#define ZAV_CONSTINIT [[clang::require_constant_initialization]]
#elif defined(__GNUC__)
#define ZAV_CONSTINIT __constinit
#else
#define ZAV_CONSTINIT
#endif
#endif
