#pragma once
// The desktop's handler for the folders and files the station opens, played by a small script
// of the test's own. The real opener (xdg-open) runs as on a generic desktop: this process's XDG
// variables point it at a folder that holds one application entry, the default for folders,
// images, videos and other files, whose program is the script. The script writes each path it
// is started with to a log ("opened <path>" when it starts, "closed <path>" when it ends), so a
// path in the log is a fence: the real opener ran the real handler for it. Asked to, it refuses
// (ends with a failure status) or stays open until released, or both (it ends with a failure
// status once released); or the desktop has no program at all.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

namespace test_support {

class DesktopHandler {
public:
    // Sets up the folder `root` (made afresh) and points the environment of the processes this
    // one starts from now on at it.
    explicit DesktopHandler(const QString& root = QDir::current().absoluteFilePath(QStringLiteral("desktop")))
        : m_root(QDir(root).absolutePath())
    {
        QDir(m_root).removeRecursively();
        const QDir dir(m_root);
        m_ok = !m_root.contains(QLatin1Char(' ')) && dir.mkpath(QStringLiteral("data/applications"))
               && dir.mkpath(QStringLiteral("config"));
        const QString script = dir.filePath(QStringLiteral("handler.sh"));
        m_ok = m_ok
               && write(script,
                        "#!/bin/sh\n"
                        "dir=$(dirname \"$0\")\n"
                        "echo $PPID > \"$dir/opener.pid\"\n"
                        "printf 'opened %s\\n' \"$1\" >> \"$dir/opened.log\"\n"
                        "n=0\n"
                        "while [ -e \"$dir/hold\" ] && [ ! -e \"$dir/release\" ] && [ $n -lt 600 ]; do\n"
                        "  sleep 0.05; n=$((n + 1))\n"
                        "done\n"
                        "[ -e \"$dir/refuse\" ] && exit 1\n"
                        "printf 'closed %s\\n' \"$1\" >> \"$dir/opened.log\"\n")
               && QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const char* types[] = {"inode/directory", "image/jpeg", "video/mp4", "text/plain",
                               "application/octet-stream", "inode/x-empty"};
        QByteArray entry = "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" + script.toUtf8()
                           + " %f\nTerminal=false\nMimeType=";
        QByteArray defaults = "[Default Applications]\n";
        for (const char* t : types) {
            entry += QByteArray(t) + ';';
            defaults += QByteArray(t) + "=vistrel-test-opener.desktop\n";
        }
        m_defaults = defaults;
        m_entry = entry + "\n";
        m_ok = m_ok && write(dir.filePath(QStringLiteral("data/applications/vistrel-test-opener.desktop")), entry + "\n")
               && write(dir.filePath(QStringLiteral("config/mimeapps.list")), defaults)
               && write(dir.filePath(QStringLiteral("mailcap")), QByteArray());
        // A generic desktop whose data and settings are only this folder's.
        qputenv("XDG_CURRENT_DESKTOP", "X-Generic");
        for (const char* v : {"DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                              "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "BROWSER"})
            qunsetenv(v);
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("config")).toUtf8());
        // The opener's fallback to the system's mailcap rules (which start real viewers) finds
        // none either.
        qputenv("MAILCAPS", dir.filePath(QStringLiteral("mailcap")).toUtf8());
    }

    // The folder and the environment are in place.
    bool ok() const { return m_ok; }

    // The log so far, one "opened <path>" or "closed <path>" a line.
    QStringList log() const
    {
        QFile f(QDir(m_root).filePath(QStringLiteral("opened.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Processes events until the log holds `line` (true) or the time is up (false).
    bool waitFor(const QString& line, int timeoutMs = 30000) const
    {
        QElapsedTimer t;
        t.start();
        while (!log().contains(line)) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }
    // The process id of the opener that started the handler last (xdg-open runs it as a child).
    qint64 openerPid() const
    {
        QFile f(QDir(m_root).filePath(QStringLiteral("opener.pid")));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }
    static QString opened(const QString& path) { return QStringLiteral("opened ") + path; }
    static QString closed(const QString& path) { return QStringLiteral("closed ") + path; }

    // From the next start on, the handler ends with a failure status.
    void setRefusing(bool on) { flag(QStringLiteral("refuse"), on); }
    // From the next start on, the handler stays open until release() (at most 30 s).
    void setHolding(bool on)
    {
        flag(QStringLiteral("release"), false);
        flag(QStringLiteral("hold"), on);
    }
    void release() { flag(QStringLiteral("release"), true); }
    // From the next start on, the desktop has no program for any type: the opener starts
    // nothing and ends with its own failure.
    void setUnregistered(bool on)
    {
        const QDir dir(m_root);
        write(dir.filePath(QStringLiteral("config/mimeapps.list")), on ? QByteArray("[Default Applications]\n") : m_defaults);
        QByteArray entry = m_entry;
        if (on)
            entry.truncate(entry.indexOf("MimeType="));
        write(dir.filePath(QStringLiteral("data/applications/vistrel-test-opener.desktop")), entry);
    }

private:
    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    void flag(const QString& name, bool on)
    {
        const QString path = QDir(m_root).filePath(name);
        if (on)
            write(path, QByteArray());
        else
            QFile::remove(path);
    }

    QString m_root;
    QByteArray m_defaults;
    QByteArray m_entry;
    bool m_ok = false;
};

} // namespace test_support
