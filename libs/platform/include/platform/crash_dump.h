#pragma once
// Crash report writer.
//
// installCrashHandler() installs handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT
// (running on an alternate signal stack) and a std::terminate handler. On a crash the handler
// writes a text report (signal, fault address, thread, backtrace, /proc/self/maps) to a file in
// the current working directory named
//     YYYY-MM-DD-hh-mm-ss-<ms>-<nn>.dmp   (format "%04d-%02d-%02d-%02d-%02d-%02d-%02d-%02d.dmp")
// using only async-signal-safe calls, then re-raises the signal with its default action so the
// process still dies the way it would have.

namespace platform {

// Writes one report: `signal` is the signal number (0 for an uncaught C++ exception, whose text
// is `what`), `faultInfo` the handler's siginfo_t (or null). Async-signal-safe. Returns 1, as
// an unhandled-exception filter does.
long writeCrashReport(int signal, const void* faultInfo, const char* what);

// The function the handlers call to write the report (the program passes its own filter, which
// writes through writeCrashReport).
using CrashWriter = long (*)(int signal, const void* faultInfo, const char* what);

// Installs the process-wide handlers and an alternate signal stack for the calling thread; a
// crash then calls `writer` (null: writeCrashReport) once and re-raises the signal.
// Safe to call more than once. Returns false if a handler could not be installed.
bool installCrashHandler(CrashWriter writer = nullptr);

// Gives the calling thread its own alternate signal stack (so that a stack overflow on that
// thread still produces a report). The handler works without one for every other fault.
// The stack is released when the thread ends. Returns false on failure.
bool installThreadAltStack();

// Formats the report file name for the given broken-down local time into buf (at least 64
// bytes). Exposed for tests. Returns the length written.
int formatCrashFileName(char* buf, int size, int year, int month, int day, int hour, int minute,
                        int second, int millis, int random);

} // namespace platform
