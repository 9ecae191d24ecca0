#pragma once
// Process-wide hooks: the main-window pointer that library threads post to, the replay
// callbacks given to the player library, the crash report writer and the exit hook.
#include <atomic>

class QObject;
class Vistrel;

// The one main window. Null until main stores the freshly built window; cleared again before
// the window is destroyed (use Set_Main_Window for both, so no poster can still be posting to
// a window that is going away).
extern std::atomic<QObject*> g_main_window;

// Typed reader of g_main_window; defined with the main window class.
Vistrel* Get_Main_Window();

// Stores the main window. Setting null waits until no thread is inside a post to the old
// window, then (on the GUI thread) delivers the events still queued for it so that their data
// blocks are freed by its handler.
void Set_Main_Window(QObject* window);

// Player library replay callbacks (run on the player's thread): post a plain EVT_REPLAY_START
// or EVT_REPLAY_END to the main window, or nothing when there is none.
void Replay_Start_Callback();
void Replay_End_Callback();
// Player library stream-end callback (player thread): logs the reason and posts
// EVT_STREAM_ENDED with the handle to the main window, or nothing when there is none.
void Stream_End_Callback(int handle, const char* reason);

// The crash filter: writes the crash report file (named by the local time, in the working
// directory) for a fatal signal (or, with signal 0, an uncaught exception whose text is `what`)
// and returns 1; the process then dies of the signal. Runs on the faulting thread inside the
// signal handler, so it only makes async-signal-safe calls.
long Write_Crash_Dump(int signal, const void* faultInfo, const char* what);

// Installs Write_Crash_Dump as the process-wide crash filter (signal handlers on an alternate
// stack and the terminate handler; see platform/crash_dump.h). Returns false if a handler could
// not be installed.
bool Install_Crash_Dump();

// Exit hook: flushes and ends the process with exit code 0. main registers it with atexit.
void Exit_Kill_Process();

// Guard against the process being ended (exit called by a library) while the station runs:
// registers a handler with atexit, so main calls it once the main window is up, after the exit
// hook. When the handler runs while the main window is still published (its close handling has
// not run), it logs the fact, calls `closeForExit` (close handling, configuration written) and
// ends the process with exit code 1: the station did not end by the operator's close. After a
// normal close it does nothing and the exit hook follows. Only the station's own process acts
// (not a child forked without a new program).
void Install_Exit_Rescue(void (*closeForExit)());

// The main window was closed and its close handling has run: calls what main installed with
// Install_Close_Action (once the event loop runs, main ends the program there); nothing when
// none was installed (a test that builds the window).
void Station_Closed();
void Install_Close_Action(void (*action)());

// What the web view of the encoder page needs, set before the application object exists: its
// renderer's sandbox refuses to start for the root user (the station started as root, as its
// start script is run), so for an effective user of root the sandbox is turned off; the web
// view shares its graphics contexts with the rest of the program.
void Prepare_Web_View();

// The forms name Windows font families; on this system they all come from WenQuanYi Micro Hei.
// Call once after the application object exists.
void Install_Font_Substitutes();

// Application-wide attributes, set before the application object exists: high-DPI scaling with
// pass-through scale factors, and native windows only for the widgets that ask for one.
void Set_Application_Attributes();

// The application's default font: the platform's default family and size, antialiased and
// fully hinted. Call once after the application object exists.
void Install_Default_Font();
