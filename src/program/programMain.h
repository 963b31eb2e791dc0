// The program's start-up after its wiring, as main runs it: the social
// service, then the system's start-up in its fixed order and the main loop.
// It never returns: the process ends in the quit or a fatal error.
//
//   crashLog.Install();
//   Program_Wire();
//   Program_Main(argc, argv);
#pragma once

void Program_Main(int argc, char **argv);
