#pragma once
// The station's "open folder" and "open file" buttons: the folder or file goes to the desktop's
// handler; when it cannot be shown, the operator is told why in a warning box that names it.
class QString;
class QWidget;

enum class LocalPathKind { Folder, File };

// Shows `path` with the desktop's handler without waiting for it (platform::openLocalPath). A
// path that is empty, not there (a folder not made yet) or that the desktop cannot open gets a
// "警告" box over `owner`, at once or when the desktop's opener gives up; none once `owner` is
// gone, nor once the main window that was up at the call has closed. Returns whether the path
// went to the desktop's opener.
bool OpenLocalPathOrWarn(QWidget* owner, const QString& path, LocalPathKind kind);
