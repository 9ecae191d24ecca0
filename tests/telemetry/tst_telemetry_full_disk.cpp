// Telemetry saving on a disk that fills up, in the station fed by the payload simulator over a
// UDP control link: the telemetry folder lies on a small file system (a tmpfs of 3 MB, mounted
// as root, mostly taken by a filler file). The operator is told once, with the system's reason;
// no file is made per record while the disk is full (not even one removed again); every file
// ends with a whole line; a file that could not take its first line is not left behind empty;
// and when room comes back each writer goes on into one new file.
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

#include "MyAppConfig.h"
#include "MyMessageBox.h"
#include "dialog_text.h"
#include "linkui_support.h"
#include "log_capture.h"
#include "player_test_util.h"
#include "telem_files.h"
#include "vistrel.h"

namespace {

// Telemetry files under `root` (the filler files of the small disk left out), sorted.
QStringList telemFiles(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p.endsWith(QLatin1String(".dat")) || p.endsWith(QLatin1String("_params.csv")))
            out << p;
    }
    out.sort();
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The station's visible message boxes.
QList<MyMessageBox*> shownBoxes()
{
    QList<MyMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<MyMessageBox*>(w); b && b->isVisible())
            out << b;
    return out;
}

// Why a telemetry file is not made of whole lines (empty when it is): a hex log of 211-byte
// lines, or a spreadsheet of a header and rows numbered from 1 without a gap.
QString brokenLines(const QString& path)
{
    const QByteArray data = readAll(path);
    if (data.isEmpty())
        return QStringLiteral("%1 is empty").arg(path);
    if (!data.endsWith("\r\n"))
        return QStringLiteral("%1 ends in a torn line: ...%2").arg(path, QString::fromLatin1(data.right(40)));
    QList<QByteArray> lines = data.split('\n');
    lines.removeLast();
    if (path.endsWith(QLatin1String(".dat"))) {
        for (const QByteArray& l : lines)
            if (l.size() != 210)
                return QStringLiteral("%1 has a line of %2 bytes").arg(path).arg(l.size() + 1);
        return QString();
    }
    for (int i = 1; i < lines.size(); ++i)
        if (!lines[i].startsWith(QByteArray::number(i) + ", "))
            return QStringLiteral("%1: row %2 reads %3").arg(path).arg(i).arg(QString::fromLatin1(lines[i].left(30)));
    return QString();
}

int lineCount(const QString& path) { return readAll(path).count('\n'); }

// The names of the entries made in `folders` (not below them) since the watch began, also those
// removed again meanwhile.
class MadeInFolders
{
public:
    explicit MadeInFolders(const QStringList& folders)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const QString& f : folders)
            m_watching += m_fd >= 0 && inotify_add_watch(m_fd, QFile::encodeName(f).constData(),
                                                          IN_CREATE | IN_MOVED_TO) >= 0;
    }
    ~MadeInFolders()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int watching() const { return m_watching; }
    QStringList names()
    {
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while (m_fd >= 0 && (n = ::read(m_fd, buf, sizeof buf)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->len > 0)
                    m_names << QFile::decodeName(e->name);
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return m_names;
    }

private:
    int m_fd;
    int m_watching = 0;
    QStringList m_names;
};

} // namespace

class TelemetryFullDisk : public QObject
{
    Q_OBJECT

    std::unique_ptr<Vistrel> station;
    Vistrel* w = nullptr;
    SimPeer sim;
    ptest::SmallDisk disk;
    QString root;
    int marker = 0;

    // `count` records from the simulator, the last one marked; true once the window handled it.
    // Otherwise false, with the event that did not come told.
    bool sendRecords(int count)
    {
        const QString missing = MarkedTelemetryMissing(w, sim, marker, count);
        if (!missing.isEmpty())
            qWarning("%s", qPrintable(missing));
        return missing.isEmpty();
    }

private slots:
    void initTestCase()
    {
        root = QDir::currentPath() + QStringLiteral("/telem_small_disk");
        QDir(root).removeRecursively();
        QVERIFY(disk.setup(root, 24));
        QVERIFY2(disk.mounted, "the small file system could not be mounted (the test runs as root)");
        const QString notUp = OpenStationOnSim(station, sim);
        w = station.get();
        QVERIFY2(notUp.isEmpty(), qPrintable(notUp));
        w->AppConfig()->default_telemetry_saving_directory = root;
        w->AppConfig()->telemetry_saving_option = 15;
        w->ToggleTelemetrySaving();  // as the plot dialog's save button does
        QVERIFY(w->IsTelemetrySaving());
    }

    void cleanupTestCase()
    {
        for (MyMessageBox* b : shownBoxes())
            b->close();
        if (w)
            w->close();
        station.reset();
        sim.stop();
        disk.release();
    }

    void fullDiskToldOnceWholeLinesOneNewFileAfter()
    {
        // Records until the disk is full and the operator is told (24 kB hold about 80).
        LogCapture log;
        int sent = 0;
        while (shownBoxes().isEmpty() && sent < 1000) {
            QVERIFY(sendRecords(20));
            sent += 20;
        }
        QVERIFY2(!shownBoxes().isEmpty(), "no box after 1000 records on a full disk");
        const QStringList atFull = telemFiles(root);
        QVERIFY(!atFull.isEmpty());
        const QString day = QFileInfo(atFull.first()).absolutePath();

        // The disk stays full for a good while: no file more (none made, not even for a moment),
        // no box more.
        MadeInFolders made({root, day});
        QCOMPARE(made.watching(), 2);
        for (int i = 0; i < 10; ++i)
            QVERIFY(sendRecords(30));
        QVERIFY2(made.names().isEmpty(), qPrintable(QStringLiteral("%1 files made on the full disk: %2 ...")
                                                        .arg(made.names().size()).arg(made.names().mid(0, 4).join(' '))));
        QCOMPARE(shownBoxes().size(), 1);
        const QString text = test_support::DialogLabelText(shownBoxes().first());
        QVERIFY2(text.contains(disk.error()), qPrintable(text));
        QVERIFY2(text.contains(QFileInfo(root).fileName()), qPrintable(text));
        const QStringList whileFull = telemFiles(root);
        QCOMPARE(whileFull, atFull);
        QVERIFY2(whileFull.size() <= 2, qPrintable(whileFull.join(' ')));
        for (const QString& f : whileFull)
            QVERIFY2(brokenLines(f).isEmpty(), qPrintable(brokenLines(f)));
        int told = 0;
        for (const QString& l : log.lines())
            told += l.startsWith(QLatin1String("telemetry saving:")) ? 1 : 0;
        QCOMPARE(told, 1);

        // The operator stops and starts saving on the full disk: each writer tries the disk again
        // with a new file (one each, seen made), which cannot take its first line and goes
        // again, not left behind empty; the box already shown says it again.
        MadeInFolders tried({day});
        w->ToggleTelemetrySaving();
        w->ToggleTelemetrySaving();
        QVERIFY(w->IsTelemetrySaving());
        QVERIFY(sendRecords(1));
        QStringList names = tried.names();
        names.sort();
        QCOMPARE(names.size(), 2);
        QVERIFY2(names[0].endsWith(QLatin1String(".dat")) && names[1].endsWith(QLatin1String("_params.csv")),
                 qPrintable(names.join(' ')));
        QVERIFY2(telemFiles(root) == whileFull, qPrintable("on the full disk now: " + telemFiles(root).join(' ')));
        QCOMPARE(shownBoxes().size(), 1);

        // Room again: each writer goes on into one new file, which takes every record from then.
        QVERIFY(QFile::remove(root + QStringLiteral("/filler")));
        QVERIFY(SimPeer::waitUntil(
            [&] {
                sendRecords(5);
                return telemFiles(root).size() == whileFull.size() + 2;
            },
            15000));
        QStringList fresh = telemFiles(root);
        for (const QString& f : whileFull)
            fresh.removeOne(f);
        QCOMPARE(fresh.size(), 2);
        QMap<QString, int> before;
        for (const QString& f : fresh)
            before[f] = lineCount(f);
        QVERIFY(sendRecords(50));
        QCOMPARE(telemFiles(root).size(), whileFull.size() + 2);
        for (const QString& f : fresh) {
            QVERIFY2(brokenLines(f).isEmpty(), qPrintable(brokenLines(f)));
            QCOMPARE(lineCount(f), before[f] + 50);
        }
        QCOMPARE(shownBoxes().size(), 1);
    }
};

QTEST_MAIN(TelemetryFullDisk)
#include "tst_telemetry_full_disk.moc"
