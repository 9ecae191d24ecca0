// Names and contents of the telemetry recording files: the hex log (".dat", one line per pod
// telemetry record) and the spreadsheet ("_params.csv", the chosen value groups per record).
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <cstdint>

class QFile;
class QTextCodec;

// Bits of telemetry_saving_option.
enum TelemSaveOption : int {
    TELEM_SAVE_RAW = 1,        // hex log file
    TELEM_SAVE_FRAME = 2,      // frame-angle columns
    TELEM_SAVE_ATTITUDE = 4,   // attitude-angle columns
    TELEM_SAVE_TRACK = 8,      // tracking-deviation columns
    TELEM_SAVE_COLUMNS = TELEM_SAVE_FRAME | TELEM_SAVE_ATTITUDE | TELEM_SAVE_TRACK,
};

// Row number of the current spreadsheet file: 0 when a file is created, raised before each row.
extern int g_telem_seq;

// The day folder of `date` under the root folder: root, a "/" unless the root already ends in
// "/" or a backslash, then "yyyyMMdd".
QString TelemDayFolder(const QString& root, const QDate& date);

// Creates and opens, read-write, a new file in `folder` named "hhmmss" + `suffix` after `time`.
// An existing file of that name is never reused: "hhmmss_1" + suffix, "_2", ... are tried in turn.
// Returns the open file (the caller owns it), or null with `triedPath` naming the file that
// could not be opened.
QFile* OpenNewTelemFile(const QString& folder, const QTime& time, const QString& suffix,
                        QString* triedPath);

// Whether the open `file` was removed (its folder deleted while it was open): it lives on,
// reachable by no name, until it is closed, and every line written into it is lost. A file whose
// folder was moved keeps its lines and is not removed. One status call, cheap enough for every
// record.
bool TelemFileRemoved(QFile* file);

// One hex-log line: "yyyy MM dd hh:mm:ss.zzz(60): " then the 60 bytes as "%02x " and CR LF
// (211 bytes).
QByteArray FormatTelemDatLine(const uint8_t* record60, const QDateTime& when);

// The spreadsheet header for the column bits of `mask`, from the (translated) titles in this
// order: "序号,", "时间", three frame-angle titles, three attitude-angle titles (the first
// starting with ", ,"), two deviation titles (the first starting with ", ,"); encoded as GB2312,
// followed by CR LF. Empty when no GB2312 codec is available: the file has that one format.
QByteArray TelemCsvHeader(int mask, const QStringList& titles);
// The same, encoded by `codec`; empty when `codec` is null.
QByteArray TelemCsvHeader(int mask, const QStringList& titles, QTextCodec* codec);

// One spreadsheet row for the column bits of `mask`: "seq, timestamp" and the value groups,
// CR LF.
QByteArray FormatTelemCsvRow(int seq, const uint8_t* record60, const QDateTime& when, int mask);

// Appends `bytes` to the end of the open `file` whole or not at all, straight to the system (no
// buffer of the file object is used). A write refused part-way (a full disk) is cut back to the
// file's earlier end, so the file always ends with a whole line. False, with the system's reason
// in *reason, when the bytes could not be written.
bool AppendWholeLine(QFile* file, const QByteArray& bytes, QString* reason);

// A telemetry writer whose file could not take a line waits for space in the folder of that
// file: no new file is made until the file system has room again (checked at most once a
// second), so a full disk never gets a new file per record.
class TelemSpaceWait
{
public:
    // Free bytes that count as room again: a few thousand lines.
    static constexpr qint64 kRoomBytes = 256 * 1024;

    void start(const QString& folder);
    // True when the writer may write: it is not waiting, or the folder has room again (which
    // ends the wait).
    bool mayWrite();
    bool waiting() const { return m_waiting; }

private:
    bool m_waiting = false;
    QString m_folder;
    QElapsedTimer m_lastCheck;
};

// A writer that fails at every record (a folder that cannot be made, a file that cannot be
// opened) would log tens of lines a second. This logs the first failure of a run as a warning,
// counts the repeats silently, and logs the end of the run with that count. GUI thread only.
class TelemFailureLog
{
public:
    // `who` names the writer; `recovered` is the end-of-run line, "%1" the writer and "%2" the
    // repeats (by default: writing works again after that many lost records).
    explicit TelemFailureLog(const char* who,
                             const char* recovered = "%1: writing again after %2 more failed records")
        : m_who(who), m_recovered(recovered)
    {
    }
    // One failure; only the first of a run reaches the log.
    void failed(const QString& message);
    // A success: ends a run of failures, if any, with one line naming the repeats.
    void succeeded();
    bool failing() const { return m_failing; }
    int repeats() const { return m_repeats; }

private:
    const char* m_who;
    const char* m_recovered;
    bool m_failing = false;
    int m_repeats = 0;
};
