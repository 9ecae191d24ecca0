/*
 * Builds the telemetry files' names and lines and writes the lines. Folder and file names come
 * from a date and a time, and each record becomes a hex line or a spreadsheet row. AppendWholeLine
 * writes each line whole through the file's descriptor. After a failed write, TelemSpaceWait holds
 * the writer off until the folder has room again, and TelemFailureLog shrinks a run of failures to
 * two log lines.
 */
#include "telem_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTextCodec>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

int g_telem_seq = 0;

namespace {

int16_t i16(const uint8_t* r, int at) { return int16_t(uint16_t(r[at] | (r[at + 1] << 8))); }

// The stamp holds digits and separators only, so the Latin-1 conversion loses nothing; the same
// stamp heads both hex lines and spreadsheet rows.
QByteArray stamp(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy MM dd hh:mm:ss.zzz")).toLatin1();
}

} // namespace

QString TelemDayFolder(const QString& root, const QDate& date)
{
    QString folder = root;
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder + date.toString(QStringLiteral("yyyyMMdd"));
}

QFile* OpenNewTelemFile(const QString& folder, const QTime& time, const QString& suffix,
                        QString* triedPath)
{
    const QString base = folder + QLatin1Char('/') + time.toString(QStringLiteral("hhmmss"));
    QString path = base + suffix;
    // Makes up to 1000 attempts: the bare name first, then numbered names, each tried only while
    // the previous name already existed.
    for (int n = 1; n <= 1000; ++n) {
        auto* file = new QFile(path);
        // NewOnly refuses an existing file, so a file of the same second is never written over.
        if (file->open(QIODevice::ReadWrite | QIODevice::NewOnly))
            return file;
        delete file;
        // The open failed although no file of that name exists, so a new number cannot help;
        // `triedPath` names this path.
        if (!QFile::exists(path))
            break; // not a name clash: the folder refuses the file
        path = base + QStringLiteral("_%1").arg(n) + suffix;
    }
    if (triedPath)
        *triedPath = path;
    return nullptr;
}

bool TelemFileRemoved(QFile* file)
{
    const int fd = file ? file->handle() : -1;
    struct stat open {};
    // A link count of zero means no folder entry names the file any more; a null or closed file
    // has no descriptor and counts as not removed.
    return fd >= 0 && ::fstat(fd, &open) == 0 && open.st_nlink == 0;
}

QByteArray FormatTelemDatLine(const uint8_t* r, const QDateTime& when)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray line = stamp(when);
    line += "(60): ";
    line.reserve(211);
    for (int i = 0; i < 60; ++i) {
        // Each byte becomes two lower-case hex digits and a space: 0xA7 becomes "a7 ".
        line += hex[r[i] >> 4];
        line += hex[r[i] & 0x0F];
        line += ' ';
    }
    line += "\r\n";
    return line;
}

QByteArray TelemCsvHeader(int mask, const QStringList& titles)
{
    return TelemCsvHeader(mask, titles, QTextCodec::codecForName("GB2312"));
}

QByteArray TelemCsvHeader(int mask, const QStringList& p, QTextCodec* codec)
{
    if (!codec)
        return QByteArray();
    QString text;
    // With fewer than ten titles, the header is CR LF alone.
    if (p.size() >= 10) {
        text = p[0] + p[1];
        if (mask & TELEM_SAVE_FRAME)
            text += p[2] + p[3] + p[4];
        if (mask & TELEM_SAVE_ATTITUDE)
            text += p[5] + p[6] + p[7];
        if (mask & TELEM_SAVE_TRACK)
            text += p[8] + p[9];
    }
    QByteArray bytes = codec->fromUnicode(text);
    bytes += "\r\n";
    return bytes;
}

QByteArray FormatTelemCsvRow(int seq, const uint8_t* r, const QDateTime& when, int mask)
{
    // Groups after the frame angles start with an empty column, matching their titles: a row with
    // the frame and track bits reads "3, <stamp>,1.50,-0.25,0.00, ,12,-4" followed by CR LF.
    QByteArray row = QByteArray::number(seq) + ", " + stamp(when);
    if (mask & TELEM_SAVE_FRAME)
        row += QString::asprintf(",%.2f,%.2f,%.2f", i16(r, 7) / 100.0, i16(r, 9) / 100.0,
                                 i16(r, 11) / 100.0).toLatin1();
    if (mask & TELEM_SAVE_ATTITUDE)
        row += QString::asprintf(", ,%.2f,%.2f,%.2f", i16(r, 39) / 100.0, i16(r, 41) / 100.0,
                                 i16(r, 43) / 100.0).toLatin1();
    if (mask & TELEM_SAVE_TRACK)
        row += QString::asprintf(", ,%d,%d", int(i16(r, 48)), int(i16(r, 50))).toLatin1();
    row += "\r\n";
    return row;
}

void TelemFailureLog::failed(const QString& message)
{
    // Later failures of a run are only counted: four failures and then a success log the first
    // message, followed by a recovery line with 3.
    if (m_failing) {
        ++m_repeats;
        return;
    }
    m_failing = true;
    m_repeats = 0;
    qWarning().noquote() << message;
}

void TelemFailureLog::succeeded()
{
    if (!m_failing)
        return;
    qWarning().noquote()
        << QString::fromLatin1(m_recovered).arg(QLatin1String(m_who)).arg(m_repeats);
    m_failing = false;
    m_repeats = 0;
}

bool AppendWholeLine(QFile* file, const QByteArray& bytes, QString* reason)
{
    const int fd = file ? file->handle() : -1;
    if (fd < 0) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(EBADF));
        return false;
    }
    // The end before writing is the point the file is cut back to if the line does not go in
    // whole.
    const off_t start = ::lseek(fd, 0, SEEK_END);
    if (start < 0) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const char* at = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n > 0) {
            at += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes and reports no error is treated as a full disk.
        const int err = n < 0 ? errno : ENOSPC;
        // Whatever part of the line went in is taken back: the file ends with its last whole line.
        if (::ftruncate(fd, start) != 0)
            qWarning("telemetry file: cannot cut back to its last whole line: %s", std::strerror(errno));
        ::lseek(fd, start, SEEK_SET);
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(err));
        return false;
    }
    return true;
}

void TelemSpaceWait::start(const QString& folder)
{
    m_waiting = true;
    m_folder = folder;
    // The clock starts here, so the first room check comes a second after the failure.
    m_lastCheck.start();
}

bool TelemSpaceWait::mayWrite()
{
    if (!m_waiting)
        return true;
    if (m_lastCheck.isValid() && m_lastCheck.elapsed() < 1000)
        return false;
    m_lastCheck.start();
    // A folder gone meanwhile is made again by the writer, which says so if it cannot.
    if (!QDir(m_folder).exists()) {
        m_waiting = false;
        return true;
    }
    QStorageInfo disk(m_folder);
    // `refresh` re-reads the file system's figures before the comparison: 200 KiB free is below
    // kRoomBytes and keeps the wait going.
    disk.refresh();
    if (!disk.isValid() || disk.bytesAvailable() < kRoomBytes)
        return false;
    m_waiting = false;
    return true;
}
