// The main window's telemetry services in-process: the status pane filled from a record, the
// information panel filled from a metadata record posted by a player-side thread, and the
// telemetry files written, rotated, retried and stopped in this test's scratch folder.
//
// The configuration file lives next to the executable, so the test first copies itself into its
// scratch working folder and runs from there.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTimer>
#include <QTimerEvent>
#include <QtTest>

#include "test_support.h"

#include <filesystem>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "MyAppConfig.h"
#include "QMyEvent.h"
#include "app_hooks.h"
#include "link_frames.h"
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

// Catches the metadata records posted to the window (the dispatcher is another part's).
class SeiSpy : public QObject
{
public:
    QList<QByteArray> records;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != EVT_SEI_RECORD)
            return false;
        auto* me = static_cast<QMyEvent*>(e);
        records << QByteArray(static_cast<const char*>(me->m_data), kSeiTelemetryRecordSize);
        FreeEventBlock(me->m_data);
        me->m_data = nullptr;
        return true;
    }
};

} // namespace

class TelemetryWindow : public QObject
{
    Q_OBJECT

    Vistrel* w = nullptr;
    QString root;

private slots:
    void initTestCase()
    {
        const QString ini = MyAppConfig::defaultFileName();
        QFile::remove(ini);
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue("common/play_video_on_start", false);
        }
        root = QDir::currentPath() + QStringLiteral("/telem");
        QDir(root).removeRecursively();
        w = new Vistrel;
        Set_Main_Window(w);
        w->InitDialogs();
        w->InitConnections();
        QCoreApplication::processEvents();
        QVERIFY(w->AppConfig());
    }

    // Each case starts with no file open, whatever an earlier case left.
    void init() { releaseFiles(w); }

    void cleanupTestCase()
    {
        if (!w)
            return;
        w->close();
        Set_Main_Window(nullptr);
        delete w;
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
    void metadataReachesThePanel()
    {
        // A player-side thread hands a unit with a good record and one with a bad checksum: one
        // record is posted; shown on the hidden panel, it fills all 32 values.
        QByteArray body(97, '\0');
        body[16] = 42;
        body[76] = 2;
        body[89] = 1;
        QByteArray unit = QByteArray("\x00\x00\x00\x01\x06\x05\x61", 7) + body;
        unit[unit.size() - 1] = char(ByteSum(reinterpret_cast<const uint8_t*>(unit.constData()), unit.size() - 1));
        unit += QByteArray("\x00\x80\x00\x00\x00\x01\x65", 7);
        QByteArray bad = unit;
        bad[30] = char(bad[30] + 1);

        SeiSpy spy;
        w->installEventFilter(&spy);
        std::thread player([&] {
            w->OnSeiData(bad.constData(), bad.size(), 0);
            w->OnSeiData(unit.constData(), unit.size(), 0);
            w->OnSeiData(unit.constData(), unit.size(), 2);
        });
        player.join();
        QTRY_COMPARE(spy.records.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(spy.records.size(), 1);
        w->removeEventFilter(&spy);
        const QByteArray record = spy.records.first();
        QCOMPARE(record, unit.mid(7, 97));

        QVERIFY(!w->seiInfoPanel().isVisible());
        w->ShowSeiTelemetry(reinterpret_cast<const uint8_t*>(record.constData()));
        const SeiFieldTexts t = DecodeSeiRecord(reinterpret_cast<const uint8_t*>(record.constData()));
        for (const SeiFieldText& f : t) {
            QLabel* label = w->seiInfoPanel().findChild<QLabel*>(QLatin1String(f.label));
            QVERIFY2(label, f.label);
            QCOMPARE(label->text(), f.text);
        }
        QCOMPARE(w->seiInfoForm().label_2->text(), QStringLiteral("42"));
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

        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { logged << m; });
        for (int i = 0; i < 200; ++i) {
            w->SaveTelemParams();
            w->SaveTelemIndividuals();
        }
        const QStringList duringFailure = logged;
        QFile::remove(blocker.fileName());
        const int dat = w->SaveTelemParams();
        const int csv = w->SaveTelemIndividuals();
        w->SaveTelemParams(); // a further success says nothing more
        qInstallMessageHandler(previous);

        QCOMPARE(duringFailure, (QStringList{"SaveTelemParams: Create dir failed!",
                                             "SaveTelemIndividuals: Create dir failed!"}));
        QCOMPARE(dat, 0);
        QCOMPARE(csv, 0);
        QCOMPARE(logged.mid(2), (QStringList{"SaveTelemParams: writing again after 199 more failed records",
                                             "SaveTelemIndividuals: writing again after 199 more failed records"}));
        releaseFiles(w);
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
