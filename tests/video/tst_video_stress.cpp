// Both windows started and stopped many times while their streams run: no crash, no hang,
// no descriptor or thread left behind, frames still drawn afterwards.
#include "video_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QComboBox>
#include <QtTest>

#include "MyAppConfig.h"
#include "vistrel.h"

static int CountEntries(const char* dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

class TstVideoStress : public QObject {
    Q_OBJECT
private slots:
    void startStopBothWindows();
};

void TstVideoStress::startStopBothWindows()
{
    auto w = MakeVideoStation();
    w->SetVideoDisplayMode(2);  // both windows side by side
    QVERIFY(WaitUntil([&] { return w->ui.videoWin2->isVisible() && w->ui.videoWin2->width() > 100; }, 3000));
    const int p1 = FreeUdpPort(), p2 = FreeUdpPort();
    StreamSender s1, s2;
    QVERIFY(s1.start("ts", p1, 120));  // with sound: the audio path starts and stops too
    QVERIFY(s2.start("h264", p2, 120));
    auto& c = w->connectionForm();
    c.comboBox->setEditText("127.0.0.1");
    c.cbb_stream_type->setCurrentIndex(1);
    c.comboBox_2->setEditText("127.0.0.1");
    c.le_ctrlVideoIpPort1->setText(QString::number(p1));
    c.le_ctrlVideoIpAddr2->setText("127.0.0.1");
    c.le_ctrlVideoIpPort2->setText(QString::number(p2));

    auto cycle = [&](bool waitFrames) {
        const auto d0 = w->m_video[0].stats().drawn, d1 = w->m_video[1].stats().drawn;
        w->OnOpenVideo1();
        w->OnOpenVideo2();
        if (!WaitUntil([&] { return w->m_video[0].playing && w->m_video[1].playing; }, 5000)) {
            qWarning() << "not playing" << w->m_video[0].playing << w->m_video[1].playing;
            return false;
        }
        if (waitFrames && !WaitUntil([&] { return w->m_video[0].stats().drawn > d0 && w->m_video[1].stats().drawn > d1; }, 8000)) {
            qWarning() << "no frames" << w->m_video[0].stats().drawn - d0 << w->m_video[1].stats().drawn - d1
                       << w->m_video[0].stats().received << w->m_video[1].stats().received;
            return false;
        }
        w->OnOpenVideo1();
        w->OnOpenVideo2();
        return !w->m_video[0].playing && !w->m_video[1].playing;
    };
    QVERIFY(cycle(true));  // warm-up: libraries, threads and caches that live for the process
    const int fds = CountEntries("/proc/self/fd");
    const int threads = CountEntries("/proc/self/task");
    QElapsedTimer t;
    t.start();
    const int cycles = 100;
    for (int i = 0; i < cycles; ++i)
        QVERIFY2(cycle(i % 10 == 0), qPrintable(QString("cycle %1").arg(i)));
    qInfo() << cycles << "start/stop cycles of both windows in" << t.elapsed() << "ms";
    // A player's threads are joined when it stops; a thread of Qt's or the system's libraries may
    // take a moment to end: the counts are waited for (a leak never gets there).
    QVERIFY2(WaitUntil([&] { return CountEntries("/proc/self/fd") <= fds + 2; }, 5000),
             qPrintable(QString("%1 -> %2").arg(fds).arg(CountEntries("/proc/self/fd"))));
    QVERIFY2(WaitUntil([&] { return CountEntries("/proc/self/task") <= threads + 2; }, 5000),
             qPrintable(QString("%1 -> %2").arg(threads).arg(CountEntries("/proc/self/task"))));
    QVERIFY(w->m_video[0].audioOutput() == nullptr);
    QVERIFY(!w->m_video[0].WatchdogRunning());
    QVERIFY(cycle(true));  // still plays
    CloseVideoStation(w);
}

QTEST_MAIN(TstVideoStress)
#include "tst_video_stress.moc"
