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

// Installs the process-wide handlers and an alternate signal stack for the calling thread.
// Safe to call more than once. Returns false if a handler could not be installed.
bool installCrashHandler();

// Gives the calling thread its own alternate signal stack (so that a stack overflow on that
// thread still produces a report). The handler works without one for every other fault.
// The stack is released when the thread ends. Returns false on failure.
bool installThreadAltStack();

// Formats the report file name for the given broken-down local time into buf (at least 64
// bytes). Exposed for tests. Returns the length written.
int formatCrashFileName(char* buf, int size, int year, int month, int day, int hour, int minute,
                        int second, int millis, int random);

} // namespace platform
