#pragma once
class QString;

namespace platform {

// Opens a local folder or file with the desktop's default handler. Never runs a shell string
// and never waits for the handler. Returns false when the path is empty or does not exist,
// or the desktop refused it.
bool openLocalPath(const QString& path);

} // namespace platform
