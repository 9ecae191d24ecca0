#pragma once
// Names of recordings and snapshots, the recording and replay clocks' texts and the split
// period: pure rules, used by the main window's recording, snapshot and replay code.
#include <QDateTime>
#include <QString>

// Recording kinds as the player library takes them.
enum RecordKind : int { RECORD_RAW = 0, RECORD_MP4 = 1 };

namespace recpaths {

// Recording day folder: base + "/" + "yyyyMMdd".
QString RecordDayFolder(const QString& base, const QDate& date);
// Recording file in a day folder: "hhmmss_" + (player handle + 1) + ".mp4" (MP4) or ".dat".
QString RecordFilePath(const QString& dayFolder, const QTime& time, int playerHandle, int kind);
// Snapshot day folder: base + "/yyyyMMdd".
QString SnapDayFolder(const QString& base, const QDate& date);
// Snapshot of video window 1 or 2: dayFolder + "/" + "hhmmss" + "_1.jpg" / "_2.jpg".
QString SnapFilePath(const QString& dayFolder, const QTime& time, int window);
// The path itself when nothing exists there, else the first free one of path + "_1", "_2", ...
// before the extension (the player library uses the same rule; choosing here lets the station
// name the file that is really written).
QString UniquePath(const QString& path);
// "hh:mm:ss" of a count of seconds; a negative count shows as 00:00:00.
QString FormatClock(qint64 seconds);
// Tip text of the recording clock: "record hh:mm:ss".
QString FormatRecordTime(int seconds);
// Period of the recording split in ms for a configured number of minutes (at least one minute).
int SplitPeriodMs(int minutes);

} // namespace recpaths
