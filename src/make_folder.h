#pragma once
// Folders the station writes into (recordings, snapshots, telemetry files), made with every
// missing folder above them. What cannot be made is told with the system's reason.
#include <QString>

// True when `path` is a folder now (made if missing). Otherwise false, and `reason` (when given)
// holds the system's text for the first folder that could not be made ("Read-only file system",
// "Permission denied", "Not a directory", ...).
bool MakeFolder(const QString& path, QString* reason = nullptr);
