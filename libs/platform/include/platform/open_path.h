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
    Refused,   // the opener ended without opening it (no program registered for its type)
};

using OpenFailed = std::function<void(OpenFailure why)>;

// Opens a local folder or file with the desktop's default handler: xdg-open, which hands it to
// the program registered for its type. Never runs a shell string (the absolute path is the
// opener's one argument) and never waits: the opener runs as a child process and the call
// returns at once. A generic desktop's xdg-open stays until the handler it started ends, a full
// desktop's returns once it has handed the path over; either way, an opener that ends with a
// failure status means the path was not opened.
//
// Returns true when the path went to the opener. `failed`, when given, is told every failure:
// at once, before the call returns false, for an empty path, a missing path or a missing opener;
// later, on the thread of `context`, when the opener refuses. The opener process is a child of
// `context` (of the application when null), so nothing is reported once `context` is gone.
bool openLocalPath(const QString& path, QObject* context = nullptr, OpenFailed failed = {});

} // namespace platform
