// Telemetry saving at 100 records a second from the payload simulator (UDP control link) while
// the open files are deleted with their day folder, or with the whole telemetry folder (a
// clean-up; a removable disk pulled and put back). The station
// starts a new pair of files in the day folder at once, with the very next record, and says in a
// box which files it left and which new files hold the records from when on. Every record the
// simulator sent is in one of the files: the payload's running counter (the command-feedback
// byte of the periodic records) goes on without a gap from the old files into the new ones, and
// each spreadsheet holds a row for each line of its hex log.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QtTest>

#include "MyAppConfig.h"
#include "MyMessageBox.h"
#include "dialog_text.h"
#include "linkui_support.h"
#include "vistrel.h"

namespace {

QStringList filesIn(const QString& folder, const QString& suffix)
{
    QStringList out;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        if (f.fileName().endsWith(suffix))
            out << f.absoluteFilePath();
    return out;
}

QList<MyMessageBox*> shownBoxes()
{
    QList<MyMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<MyMessageBox*>(w); b && b->isVisible())
            out << b;
    return out;
}

// The lines of a telemetry file (CR LF cut off); a torn last line is kept as it is.
QList<QByteArray> linesOf(const QByteArray& data)
{
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

// The command-feedback byte (record byte 46) of each hex-log line: the timestamp and "(60): "
// take 29 characters, each byte "xx ".
QList<int> counters(const QList<QByteArray>& lines, QString* why)
{
    QList<int> out;
    for (const QByteArray& l : lines) {
        if (l.size() != 209) {
            *why = QStringLiteral("a hex-log line of %1 bytes: %2").arg(l.size() + 2).arg(QString::fromLatin1(l.left(40)));
            return {};
        }
        out << l.mid(29 + 3 * 46, 2).toInt(nullptr, 16);
    }
    return out;
}

// The row numbers of a spreadsheet (the header left out).
QList<int> rowNumbers(const QList<QByteArray>& lines)
{
    QList<int> out;
    for (int i = 1; i < lines.size(); ++i)
        out << lines[i].left(lines[i].indexOf(',')).toInt();
    return out;
}

QList<int> oneTo(int n)
{
    QList<int> out;
    for (int i = 1; i <= n; ++i)
        out << i;
    return out;
}

} // namespace

class TelemetryFolderGone : public QObject
{
    Q_OBJECT

    std::unique_ptr<Vistrel> station;
    Vistrel* w = nullptr;
    SimPeer sim;
    QString root;
    int marker = 0;

    // Sets the simulator's periodic rate; returns how many periodic records it had sent by then
    // (-1 when it did not answer).
    int setRate(int hz)
    {
        sim.clear();
        sim.command({{"cmd", "rate"}, {"hz", hz}});
        int sent = -1;
        SimPeer::waitUntil(
            [&] {
                for (const QJsonObject& e : sim.events())
                    if (e.value("event").toString() == QLatin1String("rate"))
                        sent = e.value("sent").toInt();
                return sent >= 0;
            },
            10000);
        return sent;
    }

private slots:
    void initTestCase()
    {
        root = QDir::currentPath() + QStringLiteral("/telem_gone");
        QDir(root).removeRecursively();
        const QString notUp = OpenStationOnSim(station, sim);
        w = station.get();
        QVERIFY2(notUp.isEmpty(), qPrintable(notUp));
        w->AppConfig()->default_telemetry_saving_directory = root;
        w->AppConfig()->telemetry_saving_option = 15;
    }

    void cleanupTestCase()
    {
        for (MyMessageBox* b : shownBoxes())
            b->close();
        if (w)
            w->close();
        station.reset();
        sim.stop();
    }

    void folderDeletedWhileSaving_data()
    {
        QTest::addColumn<bool>("wholeRoot");
        QTest::newRow("day folder") << false;
        QTest::newRow("telemetry folder") << true;
    }

    void folderDeletedWhileSaving()
    {
        QFETCH(bool, wholeRoot);
        for (MyMessageBox* b : shownBoxes())
            b->close();
        // Fresh files: saving starts with no record coming, then 100 records a second.
        const int sentBefore = setRate(0);
        QVERIFY(sentBefore >= 0);
        if (w->IsTelemetrySaving())
            w->ToggleTelemetrySaving();
        QVERIFY(QDir(root).removeRecursively());
        w->ToggleTelemetrySaving();  // as the plot dialog's save button does
        QVERIFY(w->IsTelemetrySaving());
        QVERIFY(setRate(100) == sentBefore);

        // A second of records in the first pair.
        const QString day = root + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        QFile oldDat, oldCsv;
        QVERIFY2(SimPeer::waitUntil(
                     [&] {
                         const QStringList dat = filesIn(day, QStringLiteral(".dat"));
                         return dat.size() == 1 && QFileInfo(dat.first()).size() >= 100 * 211;
                     },
                     15000),
                 "the first hex log did not take a second of records");
        QCOMPARE(filesIn(day, QStringLiteral("_params.csv")).size(), 1);
        // Held open here, the old files can be read whatever becomes of their folder.
        oldDat.setFileName(filesIn(day, QStringLiteral(".dat")).first());
        oldCsv.setFileName(filesIn(day, QStringLiteral("_params.csv")).first());
        QVERIFY(oldDat.open(QIODevice::ReadOnly) && oldCsv.open(QIODevice::ReadOnly));
        const QStringList oldNames = {oldDat.fileName(), oldCsv.fileName()};

        // The folder goes (the station writes on this thread: not while this runs).
        QVERIFY(QDir(wholeRoot ? root : day).removeRecursively());
        QVERIFY(!QFileInfo::exists(oldNames[0]) && !QFileInfo::exists(oldNames[1]));

        // A new pair in the day folder, which takes the records from then on.
        QVERIFY2(SimPeer::waitUntil(
                     [&] {
                         return filesIn(day, QStringLiteral(".dat")).size() == 1 &&
                                filesIn(day, QStringLiteral("_params.csv")).size() == 1;
                     },
                     10000),
                 qPrintable(QStringLiteral("no new telemetry files in %1 after it was deleted: %2")
                                .arg(day, QDir(day).entryList(QDir::Files).join(' '))));
        const QString newDat = filesIn(day, QStringLiteral(".dat")).first();
        const QString newCsv = filesIn(day, QStringLiteral("_params.csv")).first();
        QVERIFY(SimPeer::waitUntil([&] { return QFileInfo(newDat).size() >= 100 * 211; }, 15000));

        // Every record sent is handled: the rate goes to 0, then a marked record is handled.
        const int sent = setRate(0) - sentBefore;
        QVERIFY2(sent >= 200, qPrintable(QString::number(sent)));
        const QString missing = MarkedTelemetryMissing(w, sim, marker, 1);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));

        // The box names the new files, and the old ones with the time up to which they hold.
        QCOMPARE(shownBoxes().size(), 1);
        const QString text = test_support::DialogLabelText(shownBoxes().first());
        for (const QString& f : QStringList{newDat, newCsv} + oldNames)
            QVERIFY2(text.contains(QDir::toNativeSeparators(f)), qPrintable(f + " not named in: " + text));

        // Old lines then new lines: the payload's counter without a gap, every record sent (and
        // the marked one last).
        const QList<QByteArray> oldLines = linesOf(oldDat.readAll());
        QFile nd(newDat);
        QVERIFY(nd.open(QIODevice::ReadOnly));
        const QList<QByteArray> newLines = linesOf(nd.readAll());
        QString why;
        QList<int> seq = counters(oldLines + newLines, &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(!oldLines.isEmpty() && !newLines.isEmpty());
        QCOMPARE(seq.takeLast(), marker);
        QCOMPARE(seq.size(), sent);
        for (int i = 1; i < seq.size(); ++i)
            QVERIFY2(seq[i] == (seq[i - 1] + 1) % 256,
                     qPrintable(QStringLiteral("record %1 carries %2 after %3 (the old file holds %4)")
                                    .arg(i)
                                    .arg(seq[i])
                                    .arg(seq[i - 1])
                                    .arg(oldLines.size())));

        // The spreadsheets: a header and one row a record each, numbered from 1.
        const QList<QByteArray> oldRows = linesOf(oldCsv.readAll());
        QFile nc(newCsv);
        QVERIFY(nc.open(QIODevice::ReadOnly));
        const QList<QByteArray> newRows = linesOf(nc.readAll());
        QCOMPARE(rowNumbers(oldRows), oneTo(oldLines.size()));
        QCOMPARE(rowNumbers(newRows), oneTo(newLines.size()));
    }
};

QTEST_MAIN(TelemetryFolderGone)
#include "tst_telemetry_folder_gone.moc"
