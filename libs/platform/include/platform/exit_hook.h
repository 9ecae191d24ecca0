#pragma once
// Exit hook: ends the process with exit code 0 as soon as the runtime runs it, after flushing
// stdio. Registered with atexit so it runs once main has returned and the exit handlers
// registered after it (function-local statics) have run; no namespace-scope destructor runs.

namespace platform {

// Flushes stdio and ends the process with code 0 (never returns).
[[noreturn]] void exitKillProcess();

// Registers exitKillProcess with atexit. Returns the atexit result (0 on success).
int registerExitHook();

} // namespace platform
