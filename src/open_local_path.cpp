#include "open_local_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "MyMessageBox.h"
#include "app_hooks.h"
#include "platform/open_path.h"

namespace {

// The texts' translation context, where the translation tools can see it.
struct LocalPath {
    Q_DECLARE_TR_FUNCTIONS(LocalPath)
};

// The path as the box shows it: native separators, each followed by a zero-width space so a
// long path wraps at its separators instead of running out of the box.
QString Breakable(const QString& path)
{
    QString shown = QDir::toNativeSeparators(path);
    shown.replace(QDir::separator(), QString(QDir::separator()) + QChar(0x200B));
    return shown;
}

// What the warning says: why the path was not shown, and the path.
QString FailureText(const QString& path, LocalPathKind kind, platform::OpenFailure why)
{
    const bool folder = kind == LocalPathKind::Folder;
    switch (why) {
    case platform::OpenFailure::EmptyPath:
        return folder ? LocalPath::tr("未设置文件夹，无法打开。") : LocalPath::tr("没有可打开的文件。");
    case platform::OpenFailure::Missing:
        return (folder ? LocalPath::tr("文件夹尚未创建：\n%1") : LocalPath::tr("文件不存在：\n%1")).arg(Breakable(path));
    case platform::OpenFailure::NoOpener:
        return LocalPath::tr("无法打开：\n%1\n本机未安装桌面打开程序（xdg-open）。").arg(Breakable(path));
    case platform::OpenFailure::Refused:
        break;
    }
    return LocalPath::tr("无法打开：\n%1\n桌面没有能打开它的程序。").arg(Breakable(path));
}

} // namespace

bool OpenLocalPathOrWarn(QWidget* owner, const QString& path, LocalPathKind kind)
{
    const QPointer<QWidget> guard(owner);
    const bool owned = owner != nullptr;
    // Once the station's main window has closed, no box follows it: the desktop's opener may
    // still end (a viewer closed late), and the operator has left.
    const bool stationUp = g_main_window.load() != nullptr;
    return platform::openLocalPath(path, owner, [guard, owned, stationUp, path, kind](platform::OpenFailure why) {
        if ((owned && !guard) || (stationUp && g_main_window.load() == nullptr))
            return;
        MyMessageBox::information(guard, LocalPath::tr("警告"), FailureText(path, kind, why));
    });
}
