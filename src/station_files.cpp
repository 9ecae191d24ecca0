#include "station_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace station_files {

namespace {

QString beside(const QString& relative)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + relative;
}

} // namespace

QString path(const QString& relative)
{
    const QString own = beside(relative);
    if (QFileInfo::exists(own))
        return own;
    const QString here = QDir::current().absoluteFilePath(relative);
    if (QFileInfo::exists(here))
        return here;
    // Missing in both: named beside the binary, where it belongs (the reader reports it).
    return own;
}

void registerSearchPaths()
{
    // The working folder's res/ is a relative entry: looked up at each open, after the binary's.
    QDir::setSearchPaths(QStringLiteral("res"), {beside(QStringLiteral("res")), QStringLiteral("res")});
}

// Every program that links the station's code gets the prefix as its application object is made,
// before any form is set up.
Q_COREAPP_STARTUP_FUNCTION(registerSearchPaths)

} // namespace station_files
