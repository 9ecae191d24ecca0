#pragma once
#include <functional>

class QObject;
class QString;

namespace platform {

// Why a local folder or file was not shown.
enum class OpenFailure {
    EmptyPath, // no path given
    Missing,   // nothing at the path (a folder not made yet, a file removed)
    NoOpener,  // the desktop's opener, xdg-open (package xdg-utils), is not installed
    Refused,   // the opener started nothing for it (no program registered for its type)
};

using OpenFailed = std::function<void(OpenFailure why)>;

// Opens a local folder or file with the desktop's default handler: xdg-open, which hands it to
// the program registered for its type. Never runs a shell string (the absolute path is the
// opener's one argument) and never waits: the opener runs as a child process and the call
// returns at once. A generic desktop's xdg-open stays until the handler it started ends, a full
// desktop's returns once it has handed the path over. Only an opener that could not start a
// handler (no program for the path's type, no read permission) counts as a refusal: a handler
// that was started and ended with a failure later (the viewer killed, or one that said itself
// that it could not read the file) is not reported.
//
// The opener belongs to no object: when `context` or the whole program goes while the desktop
// still shows the path, the opener (and the handler) are let go, neither killed nor reported.
// It inherits no descriptor of the program but standard error.
//
// Returns true when the path went to the opener. `failed`, when given, is told every failure:
// at once, before the call returns false, for an empty path, a missing path or an opener that is
// missing or cannot run; later, on the application's thread, when the opener refuses. Nothing is
// reported once `context` (when given) is gone, nor once the application is being destroyed.
bool openLocalPath(const QString& path, QObject* context = nullptr, OpenFailed failed = {});

// Openers started whose end has not been handled yet on the application's thread.
int openersWatched();

} // namespace platform
