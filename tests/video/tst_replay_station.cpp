// Replay of recordings in the station: MP4 files written by the ffmpeg peer replayed in window 1
// while window 2 plays a live UDP stream (which also serves as the clock that proves no frame is
// drawn during a pause): start from the action, countdown, pause, resume, stop, end of file,
// unchecking the action, and the refusals between live video and replay in window 1.
#include "video_support.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "DecodedFrameRecord.h"
#include "MyAppConfig.h"
#include "MyMessageBox.h"
#include "dialog_text.h"
#include "MyTransDlg.h"
#include "app_hooks.h"
#include "test_support.h"
#include "vistrel.h"

namespace {
const QString kReplaying = QString::fromUtf8("录像重放中");
const QString kReplayPaused = QString::fromUtf8("录像重放暂停");

// An H.264 MP4 file of the test pattern, `seconds` long.
bool MakeMp4(const QString& path, int seconds)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                       QString("testsrc2=size=320x240:rate=30:duration=%1").arg(seconds), "-c:v", "libx264",
                       "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p", path});
    return p.waitForFinished(test_support::ScaledMs(120000)) && p.exitCode() == 0 && QFileInfo(path).size() > 0;
}
// A good part of what the widget paints (a quarter: the rest may be letterbox bands) is of
// strong colour, the test pattern's bars, as a grab of its own painting shows.
bool Colourful(QWidget* w)
{
    const QImage img = w->grab().toImage();
    int strong = 0, all = 0;
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4, ++all) {
            const QColor c = img.pixelColor(x, y);
            strong += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80;
        }
    return all > 0 && strong * 4 > all;
}
} // namespace

class TstReplayStation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void replayFromTheAction();
    void endOfFileEndsTheReplay();
    void uncheckingTheActionStops();
    void refusedWhileWindow1PlaysLive();
    void fileWithoutPictureIsTold();
    void cleanupTestCase();

private:
    QString status() const { return m_w->m_statusLabelLeft->text(); }
    bool idle() const { return m_w->m_replayState == REPLAY_NONE && m_w->m_replayEndsPending == 0; }

    std::unique_ptr<Vistrel> m_w;
    QTemporaryDir m_dir;
    QString m_long, m_short;
    StreamSender m_s1, m_s2;
    ModalCloser* m_closer = nullptr;
};

void TstReplayStation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_long = m_dir.filePath("long.mp4");
    m_short = m_dir.filePath("short.mp4");
    QVERIFY(MakeMp4(m_long, 30));
    QVERIFY(MakeMp4(m_short, 2));
    m_w = MakeVideoStation();
    m_w->SetVideoDisplayMode(2);
    m_w->AppConfig()->default_video_saving_directory = m_dir.path();
    m_closer = new ModalCloser(this);
    const int port1 = FreeUdpPort(), port2 = FreeUdpPort();
    QVERIFY(m_s1.start("h264", port1, 600));
    QVERIFY(m_s2.start("h264", port2, 600));
    auto& c = m_w->connectionForm();
    c.comboBox->setEditText("127.0.0.1");
    c.cbb_stream_type->setCurrentIndex(STREAM_UDP_RAW);
    c.comboBox_2->setEditText("127.0.0.1");
    c.le_ctrlVideoIpPort1->setText(QString::number(port1));
    c.le_ctrlVideoIpAddr2->setText("127.0.0.1");
    c.le_ctrlVideoIpPort2->setText(QString::number(port2));
    m_w->OnOpenVideo2();
    QTRY_VERIFY_WITH_TIMEOUT(m_w->m_video[1].playing, 10000);
}

void TstReplayStation::replayFromTheAction()
{
    Vistrel* w = m_w.get();
    m_closer->fileToChoose = m_long;
    w->ui.action_fileOpenAvi->trigger();
    QVERIFY2(m_closer->fileDialogFault.isEmpty(), qPrintable(m_closer->fileDialogFault));
    QVERIFY(w->ui.action_fileOpenAvi->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(w->m_replayState, int(REPLAY_PLAYING), 10000);
    QVERIFY(w->m_playCtrlHolder->isVisible());
    QVERIFY(w->m_btnPlay->isChecked());
    QCOMPARE(w->m_labelPlayTime->text(), QString("00:00:30"));
    QTRY_COMPARE_WITH_TIMEOUT(w->m_labelPlayTime->text(), QString("00:00:29"), 3000);
    QVERIFY(status().contains(kReplaying));
    QVERIFY(w->m_video[1].playing);  // window 2 keeps playing
    const auto d0 = w->m_video[0].stats().drawn;
    QTRY_VERIFY_WITH_TIMEOUT(w->m_video[0].stats().drawn > d0 + 10, 10000);

    // Live video and recording stay out of window 1 while it replays.
    m_closer->texts.clear();
    w->OnOpenVideo1();
    QVERIFY(!w->m_video[0].playing && !w->VideoConnecting(1));
    QTRY_COMPARE(m_closer->texts.size(), 1);
    QVERIFY(m_closer->texts.first().contains(QString::fromUtf8("请先停止录像重放！")));
    w->ui.action_ctrlRec->trigger();
    QVERIFY(!w->ui.action_ctrlRec->isChecked());
    QVERIFY(!w->m_video[0].recording && !w->m_video[1].recording);
    QTRY_COMPARE(m_closer->texts.size(), 2); // F9 says why it records nothing
    QVERIFY(m_closer->texts.last().contains(QString::fromUtf8("正在回放录像，无法录像。")));

    // Pause: nothing is drawn in window 1 while window 2 draws a second of its stream.
    w->m_btnPlay->click();
    QCOMPARE(w->m_replayState, int(REPLAY_PAUSED));
    QVERIFY(!w->m_btnPlay->isChecked());
    QVERIFY(!w->m_replayTimer);
    QVERIFY(status().contains(kReplayPaused));
    const QString shown = w->m_labelPlayTime->text();
    auto r2 = w->m_video[1].stats().drawn;
    QTRY_VERIFY_WITH_TIMEOUT(w->m_video[1].stats().drawn > r2 + 10, 5000);  // frames in flight are drawn
    const auto paused = w->m_video[0].stats().drawn;
    r2 = w->m_video[1].stats().drawn;
    QTRY_VERIFY_WITH_TIMEOUT(w->m_video[1].stats().drawn > r2 + 30, 5000);
    QCOMPARE(w->m_video[0].stats().drawn, paused);
    QCOMPARE(w->m_labelPlayTime->text(), shown);
    // Painted by the window itself again (no frame for a second), window 1 shows the paused
    // picture, also at a new size.
    QTRY_VERIFY_WITH_TIMEOUT(w->ui.videoWin1->updatesEnabled(), 5000);
    QVERIFY(Colourful(w->ui.videoWin1));
    w->SetVideoDisplayMode(3);
    QTRY_VERIFY_WITH_TIMEOUT(Colourful(w->ui.videoWin1), 5000);
    w->SetVideoDisplayMode(2);

    // Resume: one click, one resume; frames come again.
    w->m_btnPlay->click();
    QCOMPARE(w->m_replayState, int(REPLAY_PLAYING));
    QVERIFY(w->m_btnPlay->isChecked());
    QVERIFY(w->m_replayTimer);
    QTRY_VERIFY_WITH_TIMEOUT(w->m_video[0].stats().drawn > paused + 10, 5000);

    // Each pause takes half a second off; a tick after a resume counts on from there.
    w->m_replayRemainMs = 10000;
    w->m_btnPlay->click();
    w->m_btnPlay->click();
    w->OnReplayRefreshTimeout();
    QCOMPARE(w->m_labelPlayTime->text(), QString("00:00:08"));
    // Below zero the label stays.
    w->m_replayRemainMs = 500;
    w->OnReplayRefreshTimeout();
    QCOMPARE(w->m_labelPlayTime->text(), QString("00:00:08"));
    // A repeated start leaves one clock.
    QPointer<QTimer> clock = w->m_replayTimer;
    w->OnReplayStarted(true);
    QVERIFY(clock.isNull() && w->m_replayTimer);

    // Stop: the end event brings everything back.
    w->m_btnStop->click();
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 5000);
    QVERIFY(!w->m_playCtrlHolder->isVisible());
    QVERIFY(!w->ui.action_fileOpenAvi->isChecked());
    QVERIFY(!w->m_replayTimer);
    QCOMPARE(w->VideoPlayerHandle(1), 0);
    QVERIFY(!status().contains(kReplaying) && !status().contains(kReplayPaused));
}

void TstReplayStation::endOfFileEndsTheReplay()
{
    Vistrel* w = m_w.get();
    w->ui.action_fileOpenAvi->setChecked(true);
    QVERIFY(w->StartReplay(m_short));
    QTRY_COMPARE_WITH_TIMEOUT(w->m_replayState, int(REPLAY_PLAYING), 10000);
    QCOMPARE(w->m_labelPlayTime->text(), QString("00:00:02"));
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 10000);
    QVERIFY(!w->ui.action_fileOpenAvi->isChecked());
    QVERIFY(!w->m_playCtrlHolder->isVisible());
    QCOMPARE(w->VideoPlayerHandle(1), 0);
    // A file that does not open ends at once, without a start.
    w->ui.action_fileOpenAvi->setChecked(true);
    QVERIFY(w->StartReplay(m_dir.filePath("missing.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 5000);
    QVERIFY(!w->ui.action_fileOpenAvi->isChecked());
    QVERIFY(!w->m_playCtrlHolder->isVisible());
}

void TstReplayStation::uncheckingTheActionStops()
{
    Vistrel* w = m_w.get();
    m_closer->fileToChoose = m_long;
    w->ui.action_fileOpenAvi->trigger();
    QVERIFY2(m_closer->fileDialogFault.isEmpty(), qPrintable(m_closer->fileDialogFault));
    QTRY_COMPARE_WITH_TIMEOUT(w->m_replayState, int(REPLAY_PLAYING), 10000);
    // Stopped and started again before the end arrives: the old end is passed over.
    w->ui.action_fileOpenAvi->trigger();
    w->ui.action_fileOpenAvi->trigger();
    QVERIFY2(m_closer->fileDialogFault.isEmpty(), qPrintable(m_closer->fileDialogFault));
    QVERIFY(w->ui.action_fileOpenAvi->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(w->m_replayEndsPending, 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(w->m_replayState, int(REPLAY_PLAYING), 10000);
    QVERIFY(w->ui.action_fileOpenAvi->isChecked());
    QVERIFY(w->m_playCtrlHolder->isVisible());
    w->ui.action_fileOpenAvi->trigger();  // unchecked: stop
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 5000);
    QVERIFY(!w->m_playCtrlHolder->isVisible());
}

void TstReplayStation::refusedWhileWindow1PlaysLive()
{
    Vistrel* w = m_w.get();
    w->OnOpenVideo1();
    QTRY_VERIFY_WITH_TIMEOUT(w->m_video[0].playing, 10000);
    const int live = w->VideoPlayerHandle(1);
    m_closer->texts.clear();
    m_closer->fileToChoose = m_long;
    w->ui.action_fileOpenAvi->trigger();
    QVERIFY(!w->ui.action_fileOpenAvi->isChecked());
    QVERIFY(m_closer->texts.join('|').contains(QString::fromUtf8("请先关闭视频流！")));
    QVERIFY(idle());
    QVERIFY(w->m_video[0].playing);
    QCOMPARE(w->VideoPlayerHandle(1), live);
    // A cancelled dialog only unchecks the action.
    m_closer->texts.clear();
    m_closer->fileToChoose.clear();
    w->ui.action_fileOpenAvi->trigger();
    QVERIFY(!w->ui.action_fileOpenAvi->isChecked());
    QCOMPARE(m_closer->texts.size(), 1);  // the file dialog, no message
    QVERIFY(idle());
    w->OnOpenVideo1();
}

// Files with no picture to show, chosen as the operator does: the head of a recording without
// its index, the head of a fragmented recording (its index, no picture), random bytes; and a
// file gone before its start. Each ends the replay with a box naming the file; the action is released.
void TstReplayStation::fileWithoutPictureIsTold()
{
    Vistrel* w = m_w.get();
    if (w->m_video[0].playing)
        w->OnOpenVideo1();  // window 1 closed: replays are not refused
    QVERIFY(!w->m_video[0].playing);
    QVERIFY(idle());
    const QString frag = m_dir.filePath("frag.mp4");
    QProcess ff;
    ff.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ff.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=320x240:rate=30:duration=3", "-c:v", "libx264", "-preset", "ultrafast",
                        "-g", "30", "-pix_fmt", "yuv420p", "-movflags", "frag_keyframe+empty_moov", frag});
    QVERIFY(ff.waitForFinished(test_support::ScaledMs(120000)) && ff.exitCode() == 0);
    auto head = [&](const QString& from, const QString& name, int bytes) {
        QFile in(from), out(m_dir.filePath(name));
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return QString();
        const QByteArray b = in.read(bytes);
        return out.write(b) == bytes ? out.fileName() : QString();
    };
    const QString plainHead = head(m_long, "plain_head.mp4", 3000);
    const QString fragHead = head(frag, "frag_head.mp4", 3000);
    QVERIFY(!plainHead.isEmpty() && !fragHead.isEmpty());
    const QString random = m_dir.filePath("random.mp4");
    {
        QFile f(random);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray bytes(200 * 1000, Qt::Uninitialized);
        quint32 x = 12345;
        for (char& c : bytes) {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        QVERIFY(f.write(bytes) == bytes.size());
    }
    auto shownBoxes = [] {
        QList<QWidget*> out;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (qobject_cast<MyMessageBox*>(t) && t->isVisible())
                out << t;
        return out;
    };
    for (QWidget* b : shownBoxes())
        b->close();
    const QString gone = m_dir.filePath("gone.mp4");
    for (const QString& file : {plainHead, fragHead, random, gone}) {
        m_closer->texts.clear();
        if (file == gone) {
            // Gone between the choice and the start (the file dialog takes no missing file).
            w->ui.action_fileOpenAvi->setChecked(true);
            QVERIFY(w->StartReplay(file));
        } else {
            m_closer->fileToChoose = file;
            w->ui.action_fileOpenAvi->trigger();
            QVERIFY2(m_closer->fileDialogFault.isEmpty(), qPrintable(m_closer->fileDialogFault));
        }
        // The box says it (the test's closer may have closed it already, keeping its text).
        auto told = [&] {
            QStringList texts = m_closer->texts;
            for (QWidget* b : shownBoxes())
                texts << test_support::DialogLabelText(b);
            for (const QString& t : texts)
                if (t.contains(QString::fromUtf8("无法播放")))
                    return t;
            return QString();
        };
        QVERIFY2(QTest::qWaitFor([&] { return idle() && !told().isEmpty(); }, test_support::ScaledMs(15000)),
                 qPrintable(QStringLiteral("%1: replay state %2, ends pending %3, action %4, nothing told (%5)")
                                .arg(file)
                                .arg(w->m_replayState)
                                .arg(w->m_replayEndsPending)
                                .arg(w->ui.action_fileOpenAvi->isChecked() ? "checked" : "released")
                                .arg(m_closer->texts.join('|'))));
        QVERIFY(!w->ui.action_fileOpenAvi->isChecked());
        QVERIFY(!w->m_playCtrlHolder->isVisible());
        QVERIFY2(told().contains(QDir::toNativeSeparators(file)), qPrintable(told()));
        for (QWidget* b : shownBoxes())
            b->close();
    }
    // A good file after them plays as before.
    m_closer->fileToChoose = m_short;
    w->ui.action_fileOpenAvi->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(w->m_replayState, int(REPLAY_PLAYING), 10000);
    m_closer->texts.clear();
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 15000);
    QVERIFY(shownBoxes().isEmpty());
    QVERIFY2(!m_closer->texts.join('|').contains(QString::fromUtf8("无法播放")), qPrintable(m_closer->texts.join('|')));
}

void TstReplayStation::cleanupTestCase()
{
    CloseVideoStation(m_w);
}

int main(int argc, char** argv)
{
    // The configuration file is this test's own, in its working folder.
    test_support::UseWorkingFolderConfig();
    QApplication app(argc, argv);
    Install_Font_Substitutes();
    TstReplayStation tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_replay_station.moc"
