#include "make_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

bool MakeFolder(const QString& path, QString* reason)
{
    if (path.isEmpty()) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(ENOENT));
        return false;
    }
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Each folder from the root down: one that is there is passed, a missing one is made; the
    // first that fails gives the reason.
    QString at;
    const QStringList parts = full.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        at += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(at);
        struct stat st {};
        int err = 0;
        if (::stat(name.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            err = ENOTDIR;
        } else if (::mkdir(name.constData(), 0777) != 0) {
            err = errno;
            // Made by someone else meanwhile.
            if (err == EEXIST && ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
        } else {
            continue;
        }
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(err));
        return false;
    }
    return true;
}
