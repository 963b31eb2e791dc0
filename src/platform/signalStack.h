// The main thread's stack for signal handlers. A handler run on the stack of
// the code it interrupts writes its frame below that code's stack pointer:
// no room there when a fault ran out of stack, and no safe place when that
// code keeps live data there, as the script library's native calls do for a
// moment (Debian's AngelScript 2.35 jumps to the call from the frame that
// holds its arguments): a quit signal then handed a script's array.length()
// a null array. Handlers set with SA_ONSTACK run on this stack instead.
//
//   zavUseSignalStack();                 // on the main thread, before sigaction
//   sa.sa_flags = SA_ONSTACK;
#pragma once

// Gives the calling thread a signal stack unless it has one (a sanitizer's
// is kept); it stays for the life of the process. True when the thread has
// one; false on a second thread (there is one such stack) or when the
// system refused it.
bool zavUseSignalStack();
