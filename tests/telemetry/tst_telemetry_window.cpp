// The main window's telemetry services in-process: the status pane filled from a record, the
// information panel opened from its tool-bar action and filled from metadata records posted by
// a player-side thread through the window's own event handling, and the telemetry files
// written, rotated, retried and stopped in this test's scratch folder; the saving step of the
// window's telemetry handling is fed by the payload simulator over a UDP control link.
//
// The configuration file lives next to the executable, so the test first copies itself into its
// scratch working folder and runs from there.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "dialog_text.h"
#include "test_support.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "MyAppConfig.h"
#include "MyMessageBox.h"
#include "QMyEvent.h"
#include "link_frames.h"
#include "linkui_support.h"
#include "log_capture.h"
#include "pod_status.h"
#include "refresh_throttle.h"
#include "sei_record.h"
#include "telem_files.h"
#include "vistrel.h"

namespace fs = std::filesystem;

namespace {

QByteArray patternRecord(int seed)
{
    QByteArray r(60, '\0');
    for (int i = 0; i < 60; ++i)
        r[i] = char((i * 37 + seed * 11) & 0xFF);
    return r;
}

void setRecord(Vistrel* w, const QByteArray& r) { memcpy(w->m_podTelemetry, r.constData(), 60); }

// Every file under `root`, relative, sorted.
QStringList filesUnder(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Closes the current files the way the rotation does, without the timer.
void releaseFiles(Vistrel* w)
{
    delete w->m_telemDatFile;
    w->m_telemDatFile = nullptr;
    delete w->m_telemCsvFile;
    w->m_telemCsvFile = nullptr;
}

void rotate(Vistrel* w)
{
    QTimerEvent tick(w->m_telemRotateTimerId);
    QCoreApplication::sendEvent(w, &tick);
}

// Notes the metadata records posted to the window and lets each go on to the window's own
// handling, which shows it and frees its block (a block left behind is a leak the leak checker
// reports at exit).
class SeiSpy : public QObject
{
public:
    QList<QByteArray> records;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == EVT_SEI_RECORD) {
            auto* me = static_cast<QMyEvent*>(e);
            records << QByteArray(static_cast<const char*>(me->m_data), kSeiTelemetryRecordSize);
        }
        return false;
    }
};

// Interval and type of one of the window's running timers; interval -1 when it does not run.
QAbstractEventDispatcher::TimerInfo timerInfo(QObject* owner, int id)
{
    for (const QAbstractEventDispatcher::TimerInfo& t :
         QAbstractEventDispatcher::instance()->registeredTimers(owner))
        if (t.timerId == id)
            return t;
    return QAbstractEventDispatcher::TimerInfo(id, -1, Qt::PreciseTimer);
}

} // namespace

class TelemetryWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<Vistrel> station;
    Vistrel* w = nullptr;
    SimPeer sim;
    QString root;
    int marker = 0;

    bool sendTelemetry(int count, const QJsonObject& fields) { return SendMarkedTelemetry(w, sim, marker, count, fields); }

private slots:
    void initTestCase()
    {
        root = QDir::currentPath() + QStringLiteral("/telem");
        QDir(root).removeRecursively();
        const QString notUp = OpenStationOnSim(station, sim);
        w = station.get();
        QVERIFY2(notUp.isEmpty(), qPrintable(notUp));
    }

    // Each case starts with no file open, whatever an earlier case left.
    void init() { releaseFiles(w); }

    void cleanupTestCase()
    {
        if (!w)
            return;
        w->close();
        station.reset();
        sim.stop();
    }

    // ---- status pane ---------------------------------------------------------------------------
    // The status pane's refresh: the first request shows at once, a burst within the interval
    // shows once more at its end (the latest state), nothing in between.
    void refreshThrottleShowsFirstAndLast()
    {
        int runs = 0;
        RefreshThrottle t(100, [&] { ++runs; });
        t.request();
        QCOMPARE(runs, 1);
        QVERIFY(!t.pending());
        for (int i = 0; i < 5; ++i)
            t.request();
        QCOMPARE(runs, 1);
        QVERIFY(t.pending());
        QTRY_COMPARE(runs, 2);
        QVERIFY(!t.pending());
        QTest::qWait(150);  // past the interval: the next request shows at once again
        t.request();
        QCOMPARE(runs, 3);
    }

    void statusPaneShowsEveryValue()
    {
        // Before the first record the values are empty; one call fills every value label of both
        // pages from the record, in the page the label belongs to.
        QLabel* servo = w->ui.page_2->findChild<QLabel*>(QStringLiteral("label_servo_state_val"));
        QVERIFY(servo);
        QVERIFY(servo->text().isEmpty());
        for (int seed : {1, 2}) {
            QByteArray rec = patternRecord(seed);
            rec[6] = char(seed); // servo modes and track states inside their tables
            rec[57] = char(seed);
            setRecord(w, rec);
            w->ShowPodTelemetry();
            const PodStatusTexts t = DecodePodStatus(reinterpret_cast<const uint8_t*>(rec.constData()));
            for (int i = 0; i < kPodStatusTextCount; ++i) {
                QWidget* page = i < kPodStatusPage1Count ? w->ui.page : w->ui.page_2;
                QLabel* label = page->findChild<QLabel*>(QLatin1String(t[size_t(i)].label));
                QVERIFY2(label, t[size_t(i)].label);
                QVERIFY(!t[size_t(i)].text.isEmpty());
                QCOMPARE(label->text(), t[size_t(i)].text);
            }
        }
        // A record with known values: the texts the operator reads.
        QByteArray rec(60, '\0');
        rec[0] = 3;
        rec[6] = 7;
        rec[7] = char(0xFF);
        rec[8] = char(0xFF);
        rec[13] = 0x1A;
        setRecord(w, rec);
        w->ShowPodTelemetry();
        QCOMPARE(w->ui.m_fldLoadType->text(), QStringLiteral("双光"));
        QCOMPARE(servo->text(), QStringLiteral("跟踪"));
        QCOMPARE(w->ui.m_fldRecvFdbk_5->text(), QStringLiteral("-0.01"));
        QCOMPARE(w->ui.label_load_version_val->text(), QStringLiteral("1.10"));
        QCOMPARE(w->ui.m_fldGestOriAng->text(), QStringLiteral("0.00 deg"));

        // A servo mode or a track state beyond its table leaves the label as it was, while the
        // other labels take the new record.
        rec[57] = 1;
        setRecord(w, rec);
        w->ShowPodTelemetry();
        QCOMPARE(w->ui.label_track_state_val->text(), QStringLiteral("稳定跟踪"));
        for (int beyond : {16, 255}) {
            rec[0] = 5;
            rec[6] = char(beyond);
            rec[57] = char(beyond - 10);
            setRecord(w, rec);
            w->ShowPodTelemetry();
            QCOMPARE(servo->text(), QStringLiteral("跟踪"));
            QCOMPARE(w->ui.label_track_state_val->text(), QStringLiteral("稳定跟踪"));
            QCOMPARE(w->ui.m_fldLoadType->text(), QStringLiteral("四光"));
            rec[0] = 3;
            setRecord(w, rec);
            w->ShowPodTelemetry();
            QCOMPARE(w->ui.m_fldLoadType->text(), QStringLiteral("双光"));
        }
    }

    // ---- information panel ---------------------------------------------------------------------
    // The tool-bar action opens the panel (modeless), its title-row button closes it.
    void informationPanelOpensAndCloses()
    {
        common_dlg& panel = w->seiInfoPanel();
        QVERIFY(w->ui.toolBar_2->actions().contains(w->ui.action_sei));
        QVERIFY(!panel.isVisible());
        w->ui.action_sei->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(!panel.isModal());
        w->ui.action_sei->trigger(); // shown already: stays shown
        QVERIFY(panel.isVisible());
        QTest::mouseClick(w->seiInfoForm().toolButton, Qt::LeftButton);
        QVERIFY(!panel.isVisible());
    }

    void metadataReachesThePanel()
    {
        // A player-side thread hands a unit with a good record, one with a bad checksum and one
        // with an unknown codec: one record is posted, and the window's event handling shows
        // it on the hidden panel (all 32 values) and frees it. That free is checked by the leak
        // checker alone, which the test command's sanitizer build runs at exit: a build without
        // sanitizers does not see a record left unfreed.
        QByteArray body(97, '\0');
        body[16] = 42;
        body[76] = 2;
        body[89] = 1;
        QByteArray unit = QByteArray("\x00\x00\x00\x01\x06\x05\x61", 7) + body;
        unit[unit.size() - 1] = char(ByteSum(reinterpret_cast<const uint8_t*>(unit.constData()), unit.size() - 1));
        unit += QByteArray("\x00\x80\x00\x00\x00\x01\x65", 7);
        QByteArray bad = unit;
        bad[30] = char(bad[30] + 1);

        QVERIFY(!w->seiInfoPanel().isVisible());
        QVERIFY(w->seiInfoForm().label_2->text().isEmpty());
        SeiSpy spy;
        w->installEventFilter(&spy);
        std::thread player([&] {
            w->OnSeiData(bad.constData(), bad.size(), 0);
            w->OnSeiData(unit.constData(), unit.size(), 0);
            w->OnSeiData(unit.constData(), unit.size(), 2);
        });
        player.join();
        QTRY_COMPARE(w->seiInfoForm().label_2->text(), QStringLiteral("42"));
        QCoreApplication::processEvents();
        w->removeEventFilter(&spy);
        const QByteArray record = unit.mid(7, 97);
        const SeiFieldTexts t = DecodeSeiRecord(reinterpret_cast<const uint8_t*>(record.constData()));
        for (const SeiFieldText& f : t) {
            QLabel* label = w->seiInfoPanel().findChild<QLabel*>(QLatin1String(f.label));
            QVERIFY2(label, f.label);
            QCOMPARE(label->text(), f.text);
        }
        QCOMPARE(spy.records, QList<QByteArray>{record});
        QCOMPARE(w->seiInfoForm().label_51->text(), QStringLiteral("红外"));
        QCOMPARE(w->seiInfoForm().label_63->text(), QStringLiteral("超温"));
        QCOMPARE(w->seiInfoForm().label_16->text(), QStringLiteral("2000/0/0"));
        // A language switch keeps the values.
        w->seiInfoForm().retranslateUi(&w->seiInfoPanel());
        QCOMPARE(w->seiInfoForm().label_2->text(), QStringLiteral("42"));
    }

    // ---- telemetry files -----------------------------------------------------------------------
    void savingWritesRotatesAndStops()
    {
        MyAppConfig* cfg = w->AppConfig();
        cfg->default_telemetry_saving_directory = root + QStringLiteral("/"); // no second "/"
        cfg->telemetry_saving_option = 15;
        cfg->telemetry_saving_interval = 1;
        w->link().m_linkState = LINK_UDP;

        w->ToggleTelemetrySaving();
        QVERIFY(w->m_telemSaving);
        QVERIFY(w->m_telemRotateTimerId != 0);
        rotate(w); // no record yet: nothing to close, nothing created
        QVERIFY(filesUnder(root).isEmpty());

        const QDate before = QDate::currentDate();
        const QByteArray r1 = patternRecord(3), r2 = patternRecord(4);
        for (const QByteArray& r : {r1, r2}) {
            setRecord(w, r);
            QCOMPARE(w->SaveTelemParams(), 0);
            QCOMPARE(w->SaveTelemIndividuals(), 0);
        }
        const QDate after = QDate::currentDate();
        QStringList files = filesUnder(root);
        QCOMPARE(files.size(), 2);
        const QString day = files.first().section(QLatin1Char('/'), 0, 0);
        QVERIFY(day == before.toString("yyyyMMdd") || day == after.toString("yyyyMMdd"));
        const QRegularExpression csvName(QStringLiteral("^\\d{8}/(\\d{6})(_\\d+)?_params\\.csv$"));
        const QRegularExpression datName(QStringLiteral("^\\d{8}/(\\d{6})(_\\d+)?\\.dat$"));
        const QString csvFile = files.filter("_params.csv").value(0);
        const QString datFile = files.filter(QRegularExpression("\\d\\.dat$")).value(0);
        QVERIFY2(csvName.match(csvFile).hasMatch(), qPrintable(files.join(' ')));
        QVERIFY2(datName.match(datFile).hasMatch(), qPrintable(files.join(' ')));

        // Hex log: two 211-byte lines, the record bytes as written.
        const QByteArray dat = readAll(root + "/" + datFile);
        QCOMPARE(dat.size(), 2 * 211);
        const QDateTime anyTime(QDate(2000, 1, 1), QTime(0, 0));
        for (int i = 0; i < 2; ++i) {
            const QByteArray expect = FormatTelemDatLine(
                reinterpret_cast<const uint8_t*>((i ? r2 : r1).constData()), anyTime);
            QCOMPARE(dat.mid(i * 211 + 23, 188), expect.mid(23));
        }
        // Spreadsheet: GB2312 header, rows numbered from 1.
        QList<QByteArray> csv = readAll(root + "/" + csvFile).split('\n');
        QCOMPARE(csv.size(), 4); // header, two rows, nothing after the last CR LF
        QVERIFY(csv[0].startsWith(QByteArray::fromHex("d0f2bac52ccab1bce4")));
        QCOMPARE(csv[0].count(','), 11);
        QVERIFY(csv[1].startsWith("1, ") && csv[2].startsWith("2, "));
        QCOMPARE(csv[1].count(','), 11);
        QVERIFY(csv[3].isEmpty());

        // Rotation: the next record opens a new pair (same second or not, the old files keep
        // their content), with rows numbered from 1 again.
        rotate(w);
        QVERIFY(!w->m_telemDatFile && !w->m_telemCsvFile);
        QVERIFY(w->m_telemSaving);
        QCOMPARE(w->SaveTelemParams(), 0);
        QCOMPARE(w->SaveTelemIndividuals(), 0);
        files = filesUnder(root);
        QCOMPARE(files.size(), 4);
        int datBytes = 0, rowsOne = 0;
        for (const QString& f : files) {
            const QByteArray c = readAll(root + "/" + f);
            if (f.endsWith(".dat"))
                datBytes += c.size();
            else
                rowsOne += c.split('\n').value(1).startsWith("1, ") ? 1 : 0;
        }
        QCOMPARE(datBytes, 3 * 211);
        QCOMPARE(rowsOne, 2);

        // The save button after the link closed, while saving runs: saving stops, without a
        // warning, and the files are closed (the link is needed only to start).
        w->link().m_linkState = LINK_NONE;
        QStringList seen;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&seen] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                for (QLabel* l : m->findChildren<QLabel*>())
                    seen << l->text();
                m->close();
            }
        });
        closer.start(50);
        w->ToggleTelemetrySaving();
        QVERIFY(!w->m_telemSaving);
        QCOMPARE(w->m_telemRotateTimerId, 0);
        QVERIFY(!w->m_telemDatFile && !w->m_telemCsvFile);
        // Starting again without a link is refused with the warning.
        w->ToggleTelemetrySaving();
        closer.stop();
        QCOMPARE(seen.count(QStringLiteral("控制连接未打开")), 1);
        QVERIFY(!w->m_telemSaving);
        w->link().m_linkState = LINK_UDP;
    }

    void optionMaskChoosesTheFiles()
    {
        MyAppConfig* cfg = w->AppConfig();
        const QString r = QDir::currentPath() + QStringLiteral("/mask");
        QDir(r).removeRecursively();
        cfg->default_telemetry_saving_directory = r;
        setRecord(w, patternRecord(5));
        // Frame angles only: the spreadsheet writer makes the day folder itself.
        cfg->telemetry_saving_option = 2;
        QCOMPARE(w->SaveTelemIndividuals(), 0);
        QStringList files = filesUnder(r);
        QCOMPARE(files.size(), 1);
        QList<QByteArray> csv = readAll(r + "/" + files[0]).split('\n');
        QCOMPARE(csv[0].count(','), 4);
        QCOMPARE(csv[1].count(','), 4);
        releaseFiles(w);
        // Raw bit only: the spreadsheet writer does nothing.
        cfg->telemetry_saving_option = 1;
        QCOMPARE(w->SaveTelemIndividuals(), 0);
        QVERIFY(!w->m_telemCsvFile);
        QCOMPARE(filesUnder(r).size(), 1);
    }

    void failedOpensAreRetried()
    {
        MyAppConfig* cfg = w->AppConfig();
        cfg->telemetry_saving_option = 15;
        const QString base = QDir::currentPath() + QStringLiteral("/fail");
        QDir(base).removeRecursively();
        QVERIFY(QDir().mkpath(base));
        setRecord(w, patternRecord(6));

        // A plain file where the root folder should be: the day folder cannot be made.
        QFile blocker(base + QStringLiteral("/root"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        cfg->default_telemetry_saving_directory = blocker.fileName();
        QCOMPARE(w->SaveTelemParams(), -1);
        QCOMPARE(w->SaveTelemIndividuals(), -1);
        QVERIFY(!w->m_telemDatFile && !w->m_telemCsvFile);

        // No file descriptor left: the folder exists but the file cannot be opened. Nothing
        // stays current, so the next record opens the file.
        QFile::remove(blocker.fileName());
        QVERIFY(QDir().mkpath(TelemDayFolder(blocker.fileName(), QDate::currentDate())));
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        const int lowestFree = dup(0);
        QVERIFY(lowestFree >= 0);
        close(lowestFree);
        rlimit tight = saved;
        tight.rlim_cur = rlim_t(lowestFree);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
        const int datResult = w->SaveTelemParams();
        const int csvResult = w->SaveTelemIndividuals();
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
        QCOMPARE(datResult, -2);
        QCOMPARE(csvResult, -2);
        QVERIFY(!w->m_telemDatFile && !w->m_telemCsvFile);

        QCOMPARE(w->SaveTelemParams(), 0);
        QCOMPARE(w->SaveTelemIndividuals(), 0);
        const QStringList files = filesUnder(blocker.fileName());
        QCOMPARE(files.size(), 2);
        QCOMPARE(readAll(blocker.fileName() + "/" + files.filter(".dat").first()).size(), 211);
        releaseFiles(w);
    }

    void repeatedFailuresLogOnce()
    {
        // A folder that cannot be made fails at every record: the log gets the first failure
        // of each writer and, once writing works again, one line with the count of the rest.
        MyAppConfig* cfg = w->AppConfig();
        cfg->telemetry_saving_option = 15;
        const QString base = QDir::currentPath() + QStringLiteral("/flood");
        QDir(base).removeRecursively();
        QVERIFY(QDir().mkpath(base));
        QFile blocker(base + QStringLiteral("/root"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        cfg->default_telemetry_saving_directory = blocker.fileName();
        setRecord(w, patternRecord(7));

        QStringList duringFailure, logged;
        int dat = 0, csv = 0;
        {
            LogCapture log;
            for (int i = 0; i < 200; ++i) {
                w->SaveTelemParams();
                w->SaveTelemIndividuals();
            }
            duringFailure = log.lines();
            QFile::remove(blocker.fileName());
            dat = w->SaveTelemParams();
            csv = w->SaveTelemIndividuals();
            w->SaveTelemParams(); // a further success says nothing more
            logged = log.lines();
        }

        // Each failure once, naming the folder and the system's reason (a file stands there);
        // besides, the box's text is logged once.
        QCOMPARE(duringFailure.filter(QRegularExpression("^telemetry saving: ")).size(), 1);
        duringFailure = duringFailure.filter(QRegularExpression("^SaveTelem"));
        QCOMPARE(duringFailure.size(), 2);
        const QString notDir = QString::fromLocal8Bit(strerror(ENOTDIR));
        QVERIFY2(duringFailure[0].startsWith("SaveTelemParams: Create dir failed! " + blocker.fileName())
                     && duringFailure[0].endsWith(": " + notDir), qPrintable(duringFailure[0]));
        QVERIFY2(duringFailure[1].startsWith("SaveTelemIndividuals: Create dir failed! " + blocker.fileName())
                     && duringFailure[1].endsWith(": " + notDir), qPrintable(duringFailure[1]));
        // The operator is told once, with the folder and the reason.
        QVERIFY(w->m_telemWarning && w->m_telemWarning->isVisible());
        const QString said = test_support::DialogLabelText(w->m_telemWarning).remove(QChar(0x200B));
        QVERIFY2(said.contains(QDir::toNativeSeparators(blocker.fileName())) && said.contains(notDir), qPrintable(said));
        w->m_telemWarning->close();
        QCOMPARE(dat, 0);
        QCOMPARE(csv, 0);
        QCOMPARE(logged.filter(QRegularExpression("^SaveTelem")).mid(2), (QStringList{"SaveTelemParams: writing again after 199 more failed records",
                                             "SaveTelemIndividuals: writing again after 199 more failed records"}));
        releaseFiles(w);
    }

    void dayFolderLostWhileTheSpreadsheetIsOpen()
    {
        // The spreadsheet file is open when its root folder moves away and a plain file takes
        // its place, so the day folder cannot be made: the rows go on into the open file, and
        // the log gets one line when the folder fails and one when it can be made again, not
        // two lines a record.
        MyAppConfig* cfg = w->AppConfig();
        cfg->telemetry_saving_option = 2;
        const QString base = QDir::currentPath() + QStringLiteral("/moved");
        QDir(base).removeRecursively();
        QVERIFY(QDir().mkpath(base));
        cfg->default_telemetry_saving_directory = base + QStringLiteral("/root");
        setRecord(w, patternRecord(8));
        QCOMPARE(w->SaveTelemIndividuals(), 0);
        QVERIFY(w->m_telemCsvFile);
        QVERIFY(QDir(base).rename(QStringLiteral("root"), QStringLiteral("gone")));
        QFile blocker(base + QStringLiteral("/root"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QStringList duringFailure, logged;
        {
            LogCapture log;
            for (int i = 0; i < 200; ++i)
                QCOMPARE(w->SaveTelemIndividuals(), 0);
            duringFailure = log.lines();
            QFile::remove(blocker.fileName());
            QCOMPARE(w->SaveTelemIndividuals(), 0);
            QCOMPARE(w->SaveTelemIndividuals(), 0); // a further success says nothing more
            logged = log.lines();
        }
        QCOMPARE(duringFailure.size(), 1);
        QVERIFY2(duringFailure[0].startsWith("SaveTelemIndividuals: Create dir failed! " + base + "/root/")
                     && duringFailure[0].endsWith(": " + QString::fromLocal8Bit(strerror(ENOTDIR))), qPrintable(duringFailure[0]));
        QCOMPARE(logged.mid(1), QStringList{"SaveTelemIndividuals: the day folder can be made again, "
                                            "after 199 more records kept in the open file"});
        // Every row went into the file that was open: header and 203 rows.
        const QStringList files = filesUnder(base + QStringLiteral("/gone"));
        QCOMPARE(files.size(), 1);
        const QList<QByteArray> lines = readAll(base + QStringLiteral("/gone/") + files[0]).split('\n');
        QCOMPARE(lines.size(), 1 + 203 + 1);
        QVERIFY(lines[203].startsWith("203, "));
        releaseFiles(w);
    }

    // The saving step of the window's telemetry handling, fed by the simulator over the control
    // link: nothing while saving is off; with saving on, the hex log when bit 0 of the option
    // mask is set and the spreadsheet with the column groups of bits 1 to 3.
    void telemetryHandlerSavesByTheMask_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("hexLog");
        QTest::addColumn<QByteArray>("row"); // how each spreadsheet row ends; empty: no spreadsheet
        const QByteArray frame = ",12.34,-5.00,0.07", attitude = ", ,-90.00,45.50,0.00", track = ", ,-640,360";
        QTest::newRow("saving off") << false << 15 << false << QByteArray();
        QTest::newRow("hex log only") << true << 1 << true << QByteArray();
        QTest::newRow("frame angles") << true << 2 << false << frame + "\r\n";
        QTest::newRow("attitude angles") << true << 4 << false << attitude + "\r\n";
        QTest::newRow("deviations") << true << 8 << false << track + "\r\n";
        QTest::newRow("columns without hex log") << true << 14 << false << frame + attitude + track + "\r\n";
        QTest::newRow("everything") << true << 15 << true << frame + attitude + track + "\r\n";
    }
    void telemetryHandlerSavesByTheMask()
    {
        QFETCH(bool, saving);
        QFETCH(int, mask);
        QFETCH(bool, hexLog);
        QFETCH(QByteArray, row);
        MyAppConfig* cfg = w->AppConfig();
        const QString r = QDir::currentPath() + QStringLiteral("/handler/%1%2").arg(mask).arg(saving ? "on" : "off");
        QDir(r).removeRecursively();
        cfg->default_telemetry_saving_directory = r;
        cfg->telemetry_saving_option = mask;
        QVERIFY(!w->m_telemSaving);
        if (saving) {
            w->ToggleTelemetrySaving();
            QVERIFY(w->m_telemSaving);
        }
        const QJsonObject fields{{"frame_azimuth", 1234}, {"frame_pitch", -500}, {"frame_roll", 7},
                                 {"att_azimuth", -9000},  {"att_pitch", 4550},   {"att_roll", 0},
                                 {"track_x", -640},       {"track_y", 360}};
        QVERIFY(sendTelemetry(3, fields));
        if (saving) {
            w->ToggleTelemetrySaving(); // closes the files
            QVERIFY(!w->m_telemSaving);
        }

        const QStringList files = filesUnder(r);
        const QStringList dat = files.filter(QRegularExpression(QStringLiteral("\\.dat$")));
        const QStringList csv = files.filter(QStringLiteral("_params.csv"));
        QCOMPARE(dat.size(), hexLog ? 1 : 0);
        QCOMPARE(csv.size(), row.isEmpty() ? 0 : 1);
        QCOMPARE(files.size(), dat.size() + csv.size());
        if (hexLog) {
            // Three lines, the last with the bytes of the last record as the window holds it.
            const QByteArray text = readAll(r + "/" + dat[0]);
            QCOMPARE(text.size(), 3 * 211);
            const QDateTime anyTime(QDate(2000, 1, 1), QTime(0, 0));
            QCOMPARE(text.mid(2 * 211 + 23), FormatTelemDatLine(w->m_podTelemetry, anyTime).mid(23));
        }
        if (!row.isEmpty()) {
            const QList<QByteArray> lines = readAll(r + "/" + csv[0]).split('\n');
            QCOMPARE(lines.size(), 5); // header, three rows, nothing after the last CR LF
            for (int i = 1; i <= 3; ++i) {
                QVERIFY2(lines[i].startsWith(QByteArray::number(i) + ", "), lines[i].constData());
                QVERIFY2((lines[i] + '\n').endsWith(row), lines[i].constData());
            }
        }
    }

    // The rotation timer runs every telemetry_saving_interval minutes (at least one), coarse,
    // from the start of saving until its stop.
    void rotationTimerPeriod_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("periodMs");
        QTest::newRow("1 minute") << 1 << 60000;
        QTest::newRow("10 minutes") << 10 << 600000;
        QTest::newRow("30 minutes") << 30 << 1800000;
        QTest::newRow("0 raised to 1 minute") << 0 << 60000;
    }
    void rotationTimerPeriod()
    {
        QFETCH(int, minutes);
        QFETCH(int, periodMs);
        w->AppConfig()->telemetry_saving_interval = minutes;
        QVERIFY(!w->m_telemSaving);
        w->ToggleTelemetrySaving();
        const bool started = w->m_telemSaving;
        const int id = w->m_telemRotateTimerId;
        const QAbstractEventDispatcher::TimerInfo t = timerInfo(w, id);
        w->ToggleTelemetrySaving();
        QVERIFY(started && !w->m_telemSaving);
        QCOMPARE(t.interval, periodMs);
        // Coarse (Qt makes a coarse timer of a minute or more a very coarse one).
        QVERIFY(t.timerType != Qt::PreciseTimer);
        QCOMPARE(timerInfo(w, id).interval, -1);
    }

    // A payload that falls silent on the open UDP link: after a few seconds the status bar says
    // that no telemetry comes (the link itself still shown) and the status pane's values are
    // greyed as old; the next record ends both.
    void silentPayloadShowsStaleTelemetry()
    {
        const QString linkText = QStringLiteral("UDP已连接");
        QLabel* value = w->ui.m_fldGestOriAng;
        const QString ownStyle = value->styleSheet();
        QVERIFY(sendTelemetry(1, {}));
        QTRY_COMPARE(w->m_statusLabelRight->text(), linkText);
        // Nothing more comes.
        QVERIFY2(SimPeer::waitUntil([&] { return w->m_statusLabelRight->text().contains(QStringLiteral("遥测中断")); },
                                    15000),
                 qPrintable(w->m_statusLabelRight->text()));
        QVERIFY(w->m_statusLabelRight->text().startsWith(linkText));
        QVERIFY2(value->styleSheet() != ownStyle && value->styleSheet().contains(QStringLiteral("color")),
                 qPrintable(value->styleSheet()));
        QVERIFY(!value->toolTip().isEmpty());
        // The seconds go on.
        const QString first = w->m_statusLabelRight->text();
        QVERIFY(SimPeer::waitUntil([&] { return w->m_statusLabelRight->text() != first; }, 5000));

        QVERIFY(sendTelemetry(1, {}));
        QTRY_COMPARE(w->m_statusLabelRight->text(), linkText);
        QCOMPARE(value->styleSheet(), ownStyle);
        QVERIFY(value->toolTip().isEmpty());
    }
};

int main(int argc, char** argv)
{
    test_support::UseWorkingFolderConfig();
    QApplication app(argc, argv);
    TelemetryWindow tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_telemetry_window.moc"
