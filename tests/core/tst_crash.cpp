// Crash reports: a child process that crashes leaves exactly one report, named by the
// time-stamp pattern, in its working directory; the exit hook makes every exit code 0 once the
// station has closed, and a process ended while the station runs still saves its configuration.
#include <platform/crash_dump.h>

#include <csignal>
#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "test_support.h"

class TestCrash : public QObject {
    Q_OBJECT

    struct Run {
        QProcess::ExitStatus status;
        int code;
        QStringList reports;
        QByteArray report;
        QByteArray out;
        // The wall clock read just before the start and just after the end, and the (monotonic)
        // time in between.
        QDateTime started, ended;
        qint64 elapsedMs;
    };

    Run runChild(const QString& mode, const QString& dir)
    {
        QProcess p;
        p.setWorkingDirectory(dir);
        Run r;
        QElapsedTimer mono;
        r.started = QDateTime::currentDateTime();
        mono.start();
        p.start(CRASH_CHILD, {mode});
        if (!p.waitForFinished(test_support::ScaledMs(120000))) qFatal("child hangs");
        r.elapsedMs = mono.elapsed();
        r.ended = QDateTime::currentDateTime();
        r.status = p.exitStatus();
        r.code = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.reports = QDir(dir).entryList({"*.dmp"}, QDir::Files);
        if (r.reports.size() == 1) {
            QFile f(QDir(dir).filePath(r.reports.first()));
            if (f.open(QIODevice::ReadOnly)) r.report = f.readAll();
        }
        return r;
    }

private slots:
    void fileNamePattern()
    {
        char buf[64];
        platform::formatCrashFileName(buf, sizeof buf, 2024, 3, 2, 9, 5, 3, 47, 41);
        QCOMPARE(QString(buf), QString("2024-03-02-09-05-03-47-41.dmp"));
        platform::formatCrashFileName(buf, sizeof buf, 2024, 12, 31, 23, 59, 59, 7, 0);
        QCOMPARE(QString(buf), QString("2024-12-31-23-59-59-07-00.dmp"));
        const int len = platform::formatCrashFileName(buf, sizeof buf, 2024, 1, 1, 0, 0, 0, 999, 99);
        QCOMPARE(QString(buf), QString("2024-01-01-00-00-00-999-99.dmp"));
        QCOMPARE(len, int(strlen(buf)));
    }

    void crashLeavesOneReport_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("mustContain");
        QTest::newRow("segv on main thread") << "segv-main" << SIGSEGV << QByteArray("fault address: 0x10");
        QTest::newRow("segv on std::thread") << "segv-thread" << SIGSEGV << QByteArray("fault address: 0x10");
        QTest::newRow("stack overflow on main thread") << "overflow-main" << SIGSEGV << QByteArray("signal: 11 SIGSEGV");
        QTest::newRow("stack overflow on std::thread") << "overflow-thread" << SIGSEGV << QByteArray("signal: 11 SIGSEGV");
        QTest::newRow("abort") << "abort" << SIGABRT << QByteArray("signal: 6 SIGABRT");
        QTest::newRow("uncaught exception on std::thread")
            << "throw-thread" << SIGABRT << QByteArray("exception: payload link lost");
    }

    void crashLeavesOneReport()
    {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        QFETCH(QByteArray, mustContain);
        QTemporaryDir dir(QDir::currentPath() + "/crashXXXXXX");
        const Run r = runChild(mode, dir.path());
        QCOMPARE(r.status, QProcess::CrashExit);
        QCOMPARE(r.code, signal); // the signal was re-raised with its default action
        QCOMPARE(r.reports.size(), 1);
        static const QRegularExpression pattern(
            R"(^(\d{4})-(\d{2})-(\d{2})-(\d{2})-(\d{2})-(\d{2})-(\d{2,3})-\d{2}\.dmp$)");
        const auto m = pattern.match(r.reports.first());
        QVERIFY2(m.hasMatch(), qPrintable(r.reports.first()));
        // Named by the local time of the crash, to the millisecond: a time while the child ran.
        // The wall clock may be stepped meanwhile (time synchronisation, a virtual machine
        // resumed): the crash then lies on the timeline of the start or on that of the end.
        const QDateTime named(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                              QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                                    m.captured(7).toInt()));
        auto within = [&](const QDateTime& from) {
            return named >= from && named <= from.addMSecs(r.elapsedMs);
        };
        QVERIFY2(within(r.started) || within(r.ended.addMSecs(-r.elapsedMs)),
                 qPrintable(QStringLiteral("%1: child ran from %2 to %3 (%4 ms)")
                                .arg(r.reports.first(), r.started.toString(Qt::ISODateWithMs),
                                     r.ended.toString(Qt::ISODateWithMs))
                                .arg(r.elapsedMs)));
        QVERIFY2(r.report.contains(mustContain), r.report.left(400).constData());
        QVERIFY(r.report.contains("backtrace:"));
        QVERIFY(r.report.contains("crash_child")); // a frame of the crashing program
        QVERIFY(r.report.contains("/proc/self/maps"));
        QVERIFY(r.report.contains("[stack]"));
        QVERIFY(r.report.endsWith("end of report\n"));
        QVERIFY(r.out.contains("Create Dump File Success!"));
    }

    void unwritableFolderReportsAndStillDies()
    {
        QTemporaryDir dir(QDir::currentPath() + "/crashXXXXXX");
        const QString gone = dir.filePath("gone");
        QDir().mkpath(gone);
        // Start the child in a folder that is removed under it, so the report cannot be created.
        QProcess p;
        p.setWorkingDirectory(gone);
        p.start("/bin/sh", {"-c", QString("rmdir '%1' && exec '%2' segv-main").arg(gone, CRASH_CHILD)});
        QVERIFY(p.waitForFinished(test_support::ScaledMs(30000)));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QCOMPARE(p.exitCode(), SIGSEGV);
        QVERIFY(p.readAllStandardOutput().contains("Create File "));
    }

    // A library that ends the process (exit) while the station runs: the close handling runs
    // and the configuration is written, and the exit code does not claim a normal end.
    void exitWhileTheStationRunsSavesItsConfiguration()
    {
        QTemporaryDir dir(QDir::currentPath() + "/crashXXXXXX");
        const Run r = runChild("exit-running", dir.path());
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 1);
        QVERIFY(r.reports.isEmpty());
        QFile cfg(QDir(dir.path()).filePath("appCfg.ini"));
        QVERIFY2(cfg.open(QIODevice::ReadOnly), "appCfg.ini not written");
        QVERIFY(cfg.readAll().contains("max_speed=77"));
    }

    // The operator closes the main window while another top-level window of the program is
    // still shown (Qt's own quit after the last window never comes): the program ends all the
    // same, normally, with the configuration written.
    void closingTheMainWindowEndsTheProgram()
    {
        QTemporaryDir dir(QDir::currentPath() + "/crashXXXXXX");
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(CRASH_CHILD, {"close-with-a-window-shown"});
        if (!p.waitForFinished(test_support::ScaledMs(30000))) {
            p.kill();
            p.waitForFinished(10000);
            QFAIL("the program runs on after its main window was closed");
        }
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QDir(dir.path()).entryList({"*.dmp"}, QDir::Files).isEmpty());
        QFile cfg(QDir(dir.path()).filePath("appCfg.ini"));
        QVERIFY2(cfg.open(QIODevice::ReadOnly), "appCfg.ini not written");
        QVERIFY(cfg.readAll().contains("max_speed=77"));
    }

    void exitHookEndsWithZero()
    {
        QTemporaryDir dir(QDir::currentPath() + "/crashXXXXXX");
        const Run r = runChild("exit3", dir.path());
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("leaving with 3")); // stdio was flushed before the end
        QVERIFY(r.reports.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
