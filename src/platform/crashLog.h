// The crash log: when the program dies of a fault (segmentation fault, bus
// error, illegal instruction, arithmetic fault, abort) or a C++ exception
// reaches main, a plain-text report "CRASHLOG.TXT" is written under the base
// path, which the system's start-up names once it is fixed (beside the
// executable before that), replacing any earlier one: what went wrong and where, when, on
// which machine, the registers, the code bytes at the fault and the stack.
// It is written beside the name and renamed over it, so a link or a second
// name of another file found at "CRASHLOG.TXT" is replaced, never written
// through.
// It runs at most once per process; a second fault is left to the system.
//
//   crashLog.Install();                 // first thing in main
//   try { ... } catch (...) { CrashLog_ExceptionReachedMain(); }
//
// After a fault the report is followed by the fatal line
// "Error - Exception caught in main: see CRASHLOG.TXT for info" on standard
// error and exit code 1, as for any fatal error.
#pragma once

class zavCrashLog {
public:
    // Catches the fatal signals on an alternate stack. In sanitizer builds it
    // does nothing (the sanitizer's own reports are worth more) unless asked
    // to anyway. False when nothing was installed.
    bool Install(bool evenUnderSanitizer = false);
    // Gives the signals back to their default handling.
    void Uninstall();
    // The folder the report goes into instead of the executable's (the base
    // path, from the start-up); null or "" restores the executable's folder.
    // Longer than a path can be: ignored.
    void SetFolder(const char *folder);
    // The report's full path as it would be written now, or "".
    const char *GetReportPath();
    // Writes the report for a C++ exception whose text is `what` (null when
    // it has none). False when the report could not be created, or when a
    // report has already been started in this process.
    bool ReportException(const char *what);
};

// Its state is the process's (the signal handlers'), so the object holds none.
extern zavCrashLog crashLog;

// For main's catch-all handler: writes the report for the exception being
// handled, then raises the fatal error "Exception caught in main: see
// CRASHLOG.TXT for info\n". When no report could be written the exception is
// thrown on, to the runtime's own handling of an uncaught exception.
[[noreturn]] void CrashLog_ExceptionReachedMain();
