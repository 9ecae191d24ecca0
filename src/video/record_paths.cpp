/*
 * These functions build recording and snapshot paths from a base folder, a date and a time, find a
 * free name next to an existing file, and format the clock texts and the split period.
 */
#include "record_paths.h"

#include <QFileInfo>
#include <algorithm>

namespace recpaths {

QString RecordDayFolder(const QString& base, const QDate& date)
{
    return base + QLatin1Char('/') + date.toString(QStringLiteral("yyyyMMdd"));
}

QString RecordFilePath(const QString& dayFolder, const QTime& time, int playerHandle, int kind)
{
    // For example, 14:05:09, handle 0 and RECORD_MP4 give dayFolder/140509_1.mp4; every other kind
    // gives .dat.
    return dayFolder + QLatin1Char('/') + time.toString(QStringLiteral("hhmmss_")) + QString::number(playerHandle + 1)
           + (kind == RECORD_MP4 ? QStringLiteral(".mp4") : QStringLiteral(".dat"));
}

QString SnapDayFolder(const QString& base, const QDate& date)
{
    // The slash is part of the date pattern, so the result has the same shape as RecordDayFolder.
    return base + date.toString(QStringLiteral("/yyyyMMdd"));
}

QString SnapFilePath(const QString& dayFolder, const QTime& time, int window)
{
    return QStringLiteral("%1/%2_%3.jpg").arg(dayFolder, time.toString(QStringLiteral("hhmmss"))).arg(window);
}

QString UniquePath(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot counts as an extension only in the last component, so "x/140509_1.mp4" gives
    // "x/140509_1_1.mp4", while "a.b/file" gives "a.b/file_1".
    if (dot < 0 || dot < slash)
        dot = path.size();
    for (int i = 1; i < 100000; ++i) {
        const QString p = path.left(dot) + QLatin1Char('_') + QString::number(i) + path.mid(dot);
        if (!QFileInfo::exists(p))
            return p;
    }
    // When all 99999 candidates exist, the taken path itself comes back.
    return path;
}

QString FormatClock(qint64 seconds)
{
    const qint64 s = std::max<qint64>(0, seconds);
    // For example, 3725 gives 01:02:05. Hours do not wrap: 90000 gives 25:00:00.
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

QString FormatRecordTime(int seconds)
{
    return QStringLiteral("record ") + FormatClock(seconds);
}

int SplitPeriodMs(int minutes)
{
    // Held to one minute .. one day: a zero or negative setting never spins the split.
    return std::clamp(minutes, 1, 24 * 60) * 60000;
}

} // namespace recpaths
