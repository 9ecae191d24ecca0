// Recording and snapshots in the station against two live UDP streams from the ffmpeg peer
// (window 1: H.264 320x240, window 2: H.265 in MPEG-TS 352x288): MP4 and raw recordings checked
// with ffprobe, the split, the tips' blinking, snapshots, the completion notices and their
// openers, failures that must not look like recordings, a window disconnected mid-recording,
// and a station killed mid-recording.
#include "video_support.h"
#include "window_rows.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>
#include <QtTest>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DecodedFrameRecord.h"
#include "MyAppConfig.h"
#include "MyCompNotifyDlg.h"
#include "MyMessageBox.h"
#include "MyTipDialog.h"
#include "app_hooks.h"
#include "player_test_util.h"
#include <streamplayer.h>
#include "record_paths.h"
#include "desktop_handler.h"
#include "dialog_text.h"
#include "event_waits.h"
#include "test_support.h"
#include "vistrel.h"

namespace {
const QString kRecording1 = QString::fromUtf8("视频1录制中");
const QString kRecording2 = QString::fromUtf8("视频2录制中");
const QString kRawStart = QString::fromUtf8("录制视频流");
const QString kRawStop = QString::fromUtf8("停止录制");
const QString kRecFolder = QString::fromUtf8("录像 视频");
const QString kSnapFolder = QString::fromUtf8("抓图");
// Key-frame interval of the peer's streams (one per second) and scheduling slack.
constexpr double kKeyInterval = 1.0;
constexpr double kSlack = 0.6;
// A file holds no more time than passed from its start to its stop: the last frame lasts a
// frame period of the streams (30/s) beyond its arrival; 5 ms for the period as the player
// learned it from the arrivals and for rounding to the file's clock.
constexpr double kFramePeriod = 1.0 / 30 + 0.005;

// What a notice's label shows, as the operator reads it: every line of the message begins a
// line of its own and reads whole across the lines that follow; every line fits the label's
// width, and all of them its height. Empty when so, else what is wrong.
QString NoticeShowsProblem(QLabel* label, const QString& message)
{
    label->ensurePolished();
    const QStringList shown = label->text().split('\n');
    const QFontMetrics fm(label->font());
    const QRect room = label->contentsRect();
    int at = 0;
    for (const QString& line : message.split('\n')) {
        QString got;
        while (at < shown.size() && got.size() < line.size())
            got += shown.at(at++);
        if (got != line)
            return QString("\"%1\" shown as \"%2\"").arg(line, label->text());
    }
    if (at != shown.size())
        return QString("more lines shown than the message has: \"%1\"").arg(label->text());
    for (const QString& s : shown)
        if (fm.horizontalAdvance(s) > room.width())
            return QString("\"%1\" is %2 px wide, the label %3 px").arg(s).arg(fm.horizontalAdvance(s)).arg(room.width());
    if (fm.lineSpacing() * shown.size() > room.height())
        return QString("%1 lines need %2 px, the label is %3 px high").arg(shown.size()).arg(fm.lineSpacing() * shown.size()).arg(room.height());
    return QString();
}
// Points the link `link` at `target` in one step: a reader that opens the link gets one of the
// two files, whole.
bool PointLinkAt(const QString& link, const QString& target)
{
    const QString next = link + ".next";
    QFile::remove(next);
    return QFile::link(target, next) && ::rename(QFile::encodeName(next).constData(), QFile::encodeName(link).constData()) == 0;
}
// A folder no file can be written into: a read-only file system mounted there (as root, whom
// permissions do not stop; CI runs as root), else a folder without write permission. reason() is
// the system's text for a folder that cannot be made in it.
struct ReadOnlyFolder {
    QString dir;
    bool mounted = false;
    bool ok = false;
    explicit ReadOnlyFolder(const QString& at) : dir(at)
    {
        if (!QDir().mkpath(dir))
            return;
        const QByteArray d = QFile::encodeName(dir);
        if (::geteuid() == 0)
            ok = mounted = ::mount("tmpfs", d.constData(), "tmpfs", MS_RDONLY, "size=1m") == 0;
        else
            ok = ::chmod(d.constData(), 0555) == 0;
    }
    ~ReadOnlyFolder()
    {
        const QByteArray d = QFile::encodeName(dir);
        if (mounted)
            ::umount2(d.constData(), MNT_DETACH);
        else
            ::chmod(d.constData(), 0755);
    }
    QString reason() const { return QString::fromLocal8Bit(strerror(mounted ? EROFS : EACCES)); }
};
} // namespace

class TstRecordStation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mp4RecordingOfBothWindows();
    void rawRecordingOfBothWindows();
    void splitKeepsKindsWithoutGap_data();
    void splitKeepsKindsWithoutGap();
    void sameSecondNameGetsSuffix();
    void snapshots();
    void failuresAreNotShownAsRecordings();
    void readOnlyFolderIsTold_data();
    void readOnlyFolderIsTold();
    void recordingWithoutPictureIsNotShownAsDone();
    void recordWarningsAddUpWhileShown();
    void noticeButtonsOpenFolderAndFile();
    void writeFailureEndsTheRecording_data();
    void writeFailureEndsTheRecording();
    void streamDropRecordsOnIntoNewFile_data();
    void streamDropRecordsOnIntoNewFile();
    void sizeChangeRecordsOnIntoNewFile();
    void disconnectFinalisesTheRecording();
    void killedStationLeavesPlayableFile();
    void closingTheStationFinalisesTheRecording();
    void cleanup();
    void cleanupTestCase();

private:
    QStringList filesIn(const QString& dir, const QString& pattern) const;
    void sendSplitTick();
    QString statusText() const { return m_w->m_statusLabelLeft->text(); }
    QString recDay() const { return m_dir.filePath(kRecFolder + "/" + QDate::currentDate().toString("yyyyMMdd")); }
    QString snapDay() const { return m_dir.filePath(kSnapFolder + "/" + QDate::currentDate().toString("yyyyMMdd")); }
    void connectBoth();
    // The warning box's text as the operator reads it (empty when none shows).
    QString warningText() const;

    std::unique_ptr<Vistrel> m_w;
    QString m_file1, m_file2;
    QString m_stream1;  // the stream m_file1 (a link) stands for between the functions
    QTemporaryDir m_dir;
    StreamSender m_s1, m_s2;
    int m_port1 = 0, m_port2 = 0;
};

void TstRecordStation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_w = MakeVideoStation();
    m_w->SetVideoDisplayMode(2);
    MyAppConfig* cfg = m_w->AppConfig();
    // Folder names beyond Latin-1: the paths reach the player library whole (UTF-8).
    cfg->default_video_saving_directory = m_dir.filePath(kRecFolder);
    cfg->default_record_open_directory = m_dir.filePath(kSnapFolder);
    m_port1 = FreeUdpPort();
    m_port2 = FreeUdpPort();
    // Prepared streams, repeated: the recordings are compared with the time they took, so the
    // streams must keep their rate whatever the load (live encoding falls behind on a busy
    // machine, and a stream that carries its own time stamps then covers less than that time).
    m_stream1 = MakeStreamFile("h264", m_dir.filePath("s1_320x240.h264"), 10, "320x240");
    const QString f2 = MakeStreamFile("ts265", m_dir.filePath("s2.ts"), 10, "352x288");
    QVERIFY(!m_stream1.isEmpty() && !f2.isEmpty());
    // Window 1's sender reads its stream through a link, opened afresh at each pass: the link
    // pointed at another stream switches the sender over at the end of the pass under way.
    m_file1 = m_dir.filePath("s1.h264");
    QVERIFY(PointLinkAt(m_file1, m_stream1));
    m_file2 = f2;
    QVERIFY(m_s1.startFile(m_file1, m_port1));
    QVERIFY(m_s2.startFile(f2, m_port2));
    auto& c = m_w->connectionForm();
    c.comboBox->setEditText("127.0.0.1");
    c.cbb_stream_type->setCurrentIndex(STREAM_UDP_TS);
    c.comboBox_2->setEditText("127.0.0.1");
    c.le_ctrlVideoIpPort1->setText(QString::number(m_port1));
    c.le_ctrlVideoIpAddr2->setText("127.0.0.1");
    c.le_ctrlVideoIpPort2->setText(QString::number(m_port2));
    connectBoth();
}

QString TstRecordStation::warningText() const
{
    if (!m_w->m_recordWarning || !m_w->m_recordWarning->isVisible())
        return QString();
    return test_support::DialogLabelText(m_w->m_recordWarning).remove(QChar(0x200B));
}

void TstRecordStation::connectBoth()
{
    Vistrel* w = m_w.get();
    if (!w->m_video[0].playing)
        w->OnOpenVideo1();
    if (!w->m_video[1].playing)
        w->OnOpenVideo2();
    QTRY_VERIFY_WITH_TIMEOUT(w->m_video[0].playing && w->m_video[1].playing, 10000);
    const auto d0 = w->m_video[0].stats().received, d1 = w->m_video[1].stats().received;
    QTRY_VERIFY_WITH_TIMEOUT(w->m_video[0].stats().received > d0 + 10 && w->m_video[1].stats().received > d1 + 10, 15000);
}

QStringList TstRecordStation::filesIn(const QString& dir, const QString& pattern) const
{
    const QRegularExpression re(pattern);
    QStringList out;
    for (const QString& f : QDir(dir).entryList(QDir::Files, QDir::Name))
        if (re.match(f).hasMatch())
            out << QDir(dir).filePath(f);
    return out;
}

void TstRecordStation::sendSplitTick()
{
    QVERIFY(m_w->m_recSplitTimerId != 0);
    QTimerEvent tick(m_w->m_recSplitTimerId);
    QCoreApplication::sendEvent(m_w.get(), &tick);
}

void TstRecordStation::mp4RecordingOfBothWindows()
{
    Vistrel* w = m_w.get();
    const int h1 = w->VideoPlayerHandle(1), h2 = w->VideoPlayerHandle(2);
    QElapsedTimer t;
    t.start();
    w->ui.action_ctrlRec->trigger();  // F9
    QVERIFY(w->ui.action_ctrlRec->isChecked());
    QVERIFY(w->m_video[0].recording && w->m_video[1].recording);
    QVERIFY(w->m_recClockTimerId != 0 && w->m_recSplitTimerId != 0);
    QVERIFY(statusText().contains(kRecording1) && statusText().contains(kRecording2));
    const QStringList f1 = filesIn(recDay(), QString("^\\d{6}_%1\\.mp4$").arg(h1 + 1));
    const QStringList f2 = filesIn(recDay(), QString("^\\d{6}_%1\\.mp4$").arg(h2 + 1));
    QCOMPARE(f1.size(), 1);
    QCOMPARE(f2.size(), 1);
    QCOMPARE(w->m_lastRecPath, f2.first());
    QCOMPARE(w->m_recDir, recDay());

    // The tips blink once a second over their windows; tip 1 shows the clock.
    for (int k = 1; k <= 3; ++k) {
        QTRY_COMPARE_WITH_TIMEOUT(w->m_recSeconds, k, 3000);
        const bool shown = k % 2 == 1;
        QCOMPARE(w->m_video[0].tip()->isVisible(), shown);
        QCOMPARE(w->m_video[1].tip()->isVisible(), shown);
        QCOMPARE(w->m_video[0].tip()->timeText()->text(), QString("record 00:00:%1").arg(k, 2, 10, QChar('0')));
        QVERIFY(w->m_video[1].tip()->timeText()->text().isEmpty());
        QVERIFY(!w->m_video[0].tip()->recIcon()->isHidden() && w->m_video[0].tip()->snapIcon()->isHidden());
        if (shown) {
            QCOMPARE(w->m_video[0].tip()->pos(), w->ui.videoWin1->mapToGlobal(QPoint(0, 5)));
            QCOMPARE(w->m_video[1].tip()->pos(), w->ui.videoWin2->mapToGlobal(QPoint(0, 5)));
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(w->m_recSeconds >= 4, 3000);

    w->ui.action_ctrlRec->trigger();  // F9 again stops both
    const double seconds = t.elapsed() / 1000.0;
    QVERIFY(!w->ui.action_ctrlRec->isChecked());
    QVERIFY(!w->m_video[0].recording && !w->m_video[1].recording);
    QCOMPARE(w->m_recSplitTimerId, 0);
    QVERIFY(!statusText().contains(kRecording1) && !statusText().contains(kRecording2));
    // One notice names both files (their folder once), at the window's bottom-right corner.
    QVERIFY(w->m_notifyRec && w->m_notifyRec->isVisible());
    QCOMPARE(NoticeShowsProblem(w->m_notifyRec->ui.label_msg, recDay() + "/\n" + QFileInfo(f1.first()).fileName()
                                                                  + "\n" + QFileInfo(f2.first()).fileName()),
             QString());
    const QRect g = w->geometry();
    QCOMPARE(w->m_notifyRec->pos(), QPoint(g.right() + 1 - w->m_notifyRec->width(), g.bottom() + 1 - w->m_notifyRec->height()));
    // The clock sees nothing recording and ends; the tips go.
    QTRY_COMPARE_WITH_TIMEOUT(w->m_recClockTimerId, 0, 3000);
    QVERIFY(w->m_video[0].tip()->isHidden() && w->m_video[1].tip()->isHidden());

    struct { QString path, codec; int width, height; } want[] = {
        {f1.first(), "h264", 320, 240}, {f2.first(), "hevc", 352, 288}};
    for (const auto& x : want) {
        const ptest::Probe p = ptest::ffprobe(x.path);
        qInfo("%s: %.3f s recorded for %.3f s", qPrintable(x.path), p.duration, seconds);
        QCOMPARE(p.vcodec, x.codec);
        QCOMPARE(p.width, x.width);
        QCOMPARE(p.height, x.height);
        QVERIFY2(p.duration >= seconds - kKeyInterval - kSlack && p.duration <= seconds + kFramePeriod,
                 qPrintable(QString("%1: %2 s recorded for %3 s").arg(x.path).arg(p.duration).arg(seconds)));
    }
}

void TstRecordStation::rawRecordingOfBothWindows()
{
    Vistrel* w = m_w.get();
    QPushButton* button = w->seiInfoForm().pushButton;
    QCOMPARE(button->text(), kRawStart);
    const int h1 = w->VideoPlayerHandle(1), h2 = w->VideoPlayerHandle(2);
    button->click();
    QCOMPARE(button->text(), kRawStop);
    QVERIFY(!w->ui.action_ctrlRec->isChecked());  // the button leaves F9 alone
    QVERIFY(w->m_video[0].recording && w->m_video[1].recording);
    QVERIFY(statusText().contains(kRecording1) && statusText().contains(kRecording2));
    QTRY_VERIFY_WITH_TIMEOUT(w->m_recSeconds >= 2, 4000);
    button->click();
    QCOMPARE(button->text(), kRawStart);
    QVERIFY(!w->m_video[0].recording && !w->m_video[1].recording);
    const QStringList f1 = filesIn(recDay(), QString("^\\d{6}_%1\\.dat$").arg(h1 + 1));
    const QStringList f2 = filesIn(recDay(), QString("^\\d{6}_%1\\.dat$").arg(h2 + 1));
    QCOMPARE(f1.size(), 1);
    QCOMPARE(f2.size(), 1);
    QCOMPARE(NoticeShowsProblem(w->m_notifyRec->ui.label_msg, recDay() + "/\n" + QFileInfo(f1.first()).fileName()
                                                                  + "\n" + QFileInfo(f2.first()).fileName()),
             QString());
    const ptest::Probe p1 = ptest::ffprobe(f1.first(), true), p2 = ptest::ffprobe(f2.first(), true);
    QCOMPARE(p1.vcodec, QString("h264"));
    QCOMPARE(p2.vcodec, QString("hevc"));
    QVERIFY(p1.frames > 20 && p2.frames > 20);
}

void TstRecordStation::splitKeepsKindsWithoutGap_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("mp4") << int(RECORD_MP4);
    QTest::newRow("raw") << int(RECORD_RAW);
}

void TstRecordStation::splitKeepsKindsWithoutGap()
{
    QFETCH(int, kind);
    Vistrel* w = m_w.get();
    const QString ext = kind == RECORD_MP4 ? "mp4" : "dat";
    QDir(recDay()).removeRecursively();
    const int handles[2] = {w->VideoPlayerHandle(1), w->VideoPlayerHandle(2)};
    QElapsedTimer t;
    t.start();
    if (kind == RECORD_MP4)
        w->ui.action_ctrlRec->trigger();
    else
        w->seiInfoForm().pushButton->click();
    const int splitId = w->m_recSplitTimerId;
    QVERIFY(splitId != 0);
    QTRY_VERIFY_WITH_TIMEOUT(w->m_recSeconds >= 3, 5000);
    sendSplitTick();
    QCOMPARE(w->m_recSplitTimerId, splitId);  // the period goes on
    QVERIFY(w->m_video[0].recording && w->m_video[1].recording);
    QVERIFY(QFileInfo::exists(w->m_lastRecPath));
    QTRY_VERIFY_WITH_TIMEOUT(w->m_recSeconds >= 6, 5000);
    if (kind == RECORD_MP4)
        w->ui.action_ctrlRec->trigger();
    else
        w->seiInfoForm().pushButton->click();
    const double seconds = t.elapsed() / 1000.0;
    QVERIFY(!w->m_video[0].recording && !w->m_video[1].recording);
    QVERIFY(QDir(recDay()).entryList(QDir::Files).filter(kind == RECORD_MP4 ? ".dat" : ".mp4").isEmpty());
    for (int i = 0; i < 2; ++i) {
        const QStringList files = filesIn(recDay(), QString("^\\d{6}_%1\\.%2$").arg(handles[i] + 1).arg(ext));
        QVERIFY2(files.size() == 2, qPrintable(files.join(' ')));
        double total = 0;
        for (const QString& f : files) {
            const ptest::Probe p = ptest::ffprobe(f, kind == RECORD_RAW);
            QVERIFY2(!p.vcodec.isEmpty(), qPrintable(f));
            if (kind == RECORD_MP4)
                total += p.duration;
            else
                QVERIFY(p.frames > 30);
        }
        // The pieces cover the whole recording: nothing beyond a key-frame interval is lost.
        if (kind == RECORD_MP4)
            QVERIFY2(total >= seconds - kKeyInterval - kSlack,
                     qPrintable(QString("%1 s in the pieces of %2 s").arg(total).arg(seconds)));
    }
}

void TstRecordStation::sameSecondNameGetsSuffix()
{
    // Files of the names the next seconds would give are there already: the station writes
    // beside them, names the file it really wrote, and leaves them as they were.
    Vistrel* w = m_w.get();
    QDir(recDay()).removeRecursively();
    QVERIFY(QDir().mkpath(recDay()));
    const int h1 = w->VideoPlayerHandle(1);
    const QTime now = QTime::currentTime();
    QStringList taken;
    for (int s = 0; s < 4; ++s) {
        const QString p = recpaths::RecordFilePath(recDay(), now.addSecs(s), h1, RECORD_MP4);
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("taken");
        taken << p;
    }
    QCOMPARE(w->RecAvi(h1, RECORD_MP4), 0);
    const QString path = w->m_lastRecPath;
    QVERIFY2(path.endsWith(QString("_%1_1.mp4").arg(h1 + 1)), qPrintable(path));
    // Stopped once the file holds its first picture (the player says so), never before: a busy
    // machine may take long for it, and a file stopped without a picture is removed.
    RecordStatus st;
    PlayStats before{}, after{};
    GetPlayStats(h1, &before);
    const bool pictured = test_support::WaitWithEvents([&] { return GetRecdStatus(h1, &st) && st.started; }, 20000);
    GetPlayStats(h1, &after);
    QVERIFY2(pictured, qPrintable(QString("no picture reached the recording %1: %2 packets and %3 frames of the stream "
                                          "came meanwhile (recording %4)")
                                      .arg(path)
                                      .arg(after.videoPackets - before.videoPackets)
                                      .arg(after.framesDelivered - before.framesDelivered)
                                      .arg(st.recording)));
    QCOMPARE(QString::fromStdString(st.path), path);
    stopRecd(h1);
    QVERIFY2(QFileInfo(path).size() > 1000, qPrintable(QString("%1: %2 bytes").arg(path).arg(QFileInfo(path).size())));
    for (const QString& p : taken)
        QCOMPARE(QFileInfo(p).size(), qint64(5));
    QCOMPARE(ptest::ffprobe(path).vcodec, QString("h264"));
    w->killTimer(w->m_recSplitTimerId);
    w->m_recSplitTimerId = 0;
}

void TstRecordStation::cleanup()
{
    // A failed check leaves no recording running into the next test.
    Vistrel* w = m_w.get();
    if (!w)
        return;
    if (w->ui.action_ctrlRec->isChecked())
        w->ui.action_ctrlRec->trigger();
    if (w->m_video[0].recording || w->m_video[1].recording)
        w->seiInfoForm().pushButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w->m_recClockTimerId, 0, 3000);
}

void TstRecordStation::snapshots()
{
    Vistrel* w = m_w.get();
    QDir(snapDay()).removeRecursively();
    w->ui.action_ctrlSingleSnap->trigger();  // F10
    QCOMPARE(w->m_snapDir, snapDay());
    const QStringList one = filesIn(snapDay(), "^\\d{6}_1\\.jpg$");
    const QStringList two = filesIn(snapDay(), "^\\d{6}_2\\.jpg$");
    QCOMPARE(one.size(), 1);
    QCOMPARE(two.size(), 1);
    QCOMPARE(QImage(one.first()).size(), QSize(320, 240));
    QCOMPARE(QImage(two.first()).size(), QSize(352, 288));
    QVERIFY(w->m_notifySnap && w->m_notifySnap->isVisible());
    // The folder once, then each picture's name on a line of its own.
    const QString message = snapDay() + "/\n" + QFileInfo(one.first()).fileName() + "\n" + QFileInfo(two.first()).fileName();
    QCOMPARE(NoticeShowsProblem(w->m_notifySnap->ui.label_msg, message), QString());
    QCOMPARE(w->m_lastSnapPath, two.first());
    QVERIFY(w->m_notifySnap->ui.pushButton_openRecDir->isHidden());

    // The folder cannot be made (a file stands where it should be): no picture, no notice.
    MyAppConfig* cfg = w->AppConfig();
    const QString saved = cfg->default_record_open_directory;
    QFile blocker(m_dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    cfg->default_record_open_directory = m_dir.filePath("blocker/snap");
    w->m_notifySnap->hide();
    w->ui.action_ctrlSingleSnap->trigger();
    QVERIFY(!w->m_notifySnap->isVisible());
    const auto closeBox = qScopeGuard([w] {  // also when a check fails: the next test sees its own
        if (w->m_recordWarning)
            w->m_recordWarning->close();
    });
    // The operator is told the snapshot failed and which folder could not be made.
    const QString said = warningText();
    QVERIFY2(said.startsWith(QString::fromUtf8("抓图失败：无法创建文件夹")) &&
                 said.contains(recpaths::SnapDayFolder(m_dir.filePath("blocker/snap"), QDate::currentDate())),
             qPrintable(said));
    w->m_recordWarning->close();
    cfg->default_record_open_directory = saved;
}

void TstRecordStation::failuresAreNotShownAsRecordings()
{
    Vistrel* w = m_w.get();
    MyAppConfig* cfg = w->AppConfig();
    const QString saved = cfg->default_video_saving_directory;
    QFile blocker(m_dir.filePath("blocker2"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    cfg->default_video_saving_directory = m_dir.filePath("blocker2/rec");
    if (w->m_notifyRec)
        w->m_notifyRec->hide();
    for (int control = 0; control < 2; ++control) {
        if (control == 0)
            w->ui.action_ctrlRec->trigger();
        else
            w->seiInfoForm().pushButton->click();
        QVERIFY(!w->ui.action_ctrlRec->isChecked());
        QCOMPARE(w->seiInfoForm().pushButton->text(), kRawStart);
        QVERIFY(!w->m_video[0].recording && !w->m_video[1].recording);
        QCOMPARE(w->m_recSplitTimerId, 0);
        QCOMPARE(w->m_recClockTimerId, 0);
        QVERIFY(!statusText().contains(kRecording1) && !statusText().contains(kRecording2));
        QVERIFY(w->m_video[0].tip()->isHidden() && w->m_video[1].tip()->isHidden());
        QVERIFY(!w->m_notifyRec || !w->m_notifyRec->isVisible());
        const auto closeBox = qScopeGuard([w] {  // also when a check fails: the next test sees its own
            if (w->m_recordWarning)
                w->m_recordWarning->close();
        });
        // The operator sees why: no recording began, as the folder could not be made.
        const QString said = warningText();
        QVERIFY2(said.startsWith(QString::fromUtf8("录像未能开始。")) &&
                     said.contains(QString::fromUtf8("无法创建录像文件夹 ") + m_dir.filePath("blocker2/rec")),
                 qPrintable(said));
        w->m_recordWarning->close();
        QTRY_VERIFY(!w->m_recordWarning);
    }
    cfg->default_video_saving_directory = saved;
    // The player refuses the file (no such player): nothing is kept as started.
    const QString last = w->m_lastRecPath;
    QCOMPARE(w->RecAvi(987654, RECORD_MP4), -2);
    QCOMPARE(w->m_lastRecPath, last);
    QCOMPARE(w->m_recSplitTimerId, 0);
}

void TstRecordStation::readOnlyFolderIsTold_data()
{
    QTest::addColumn<int>("control");
    QTest::newRow("F9") << 0;
    QTest::newRow("raw stream") << 1;
    QTest::newRow("F10") << 2;
}

void TstRecordStation::readOnlyFolderIsTold()
{
    // The recording and snapshot folders lie on a read-only file system and today's folder is
    // not there yet: nothing is written, and the box names the folder and the system's reason.
    QFETCH(int, control);
    Vistrel* w = m_w.get();
    MyAppConfig* cfg = w->AppConfig();
    const ReadOnlyFolder ro(m_dir.filePath("read-only"));
    QVERIFY2(ro.ok, "no read-only folder could be made");
    const QString savedRec = cfg->default_video_saving_directory, savedSnap = cfg->default_record_open_directory;
    const auto restore = qScopeGuard([&] {
        cfg->default_video_saving_directory = savedRec;
        cfg->default_record_open_directory = savedSnap;
        if (w->m_recordWarning)
            w->m_recordWarning->close();
    });
    cfg->default_video_saving_directory = cfg->default_record_open_directory = ro.dir;
    const QString day = ro.dir + "/" + QDate::currentDate().toString("yyyyMMdd");
    if (control == 0)
        w->ui.action_ctrlRec->trigger();
    else if (control == 1)
        w->seiInfoForm().pushButton->click();
    else
        w->ui.action_ctrlSingleSnap->trigger();
    QVERIFY(!w->m_video[0].recording && !w->m_video[1].recording);
    QVERIFY(!w->ui.action_ctrlRec->isChecked());
    const QString said = warningText();
    QVERIFY2(said.contains(day) && said.contains(ro.reason()), qPrintable(said));
    QVERIFY(QDir(ro.dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

void TstRecordStation::recordingWithoutPictureIsNotShownAsDone()
{
    // A recording stopped before its first picture: the player leaves no file behind (its own
    // tests cover that), so the stop has nothing to name.
    Vistrel* w = m_w.get();
    if (w->m_notifyRec)
        w->m_notifyRec->hide();
    const QString saved = w->m_lastRecPath;
    const auto restore = qScopeGuard([&] { w->m_lastRecPath = saved; });
    w->m_lastRecPath = recDay() + "/000000_2.mp4";
    QVERIFY(!QFileInfo::exists(w->m_lastRecPath));
    w->OnRecAviEnd();
    QVERIFY(!w->m_notifyRec || !w->m_notifyRec->isVisible());
    const auto closeBox = qScopeGuard([w] {  // also when a check fails: the next test sees its own
        if (w->m_recordWarning)
            w->m_recordWarning->close();
    });
    // The box says that no picture came, for the file the recording would have been.
    const QString said = warningText();
    QVERIFY2(said.startsWith(QString::fromUtf8("录像未生成：停止前没有收到图像。")) && said.contains(w->m_lastRecPath),
             qPrintable(said));
    w->m_recordWarning->close();
    QTRY_VERIFY(!w->m_recordWarning);
}

void TstRecordStation::recordWarningsAddUpWhileShown()
{
    // Two windows' failures found a tick apart: the second joins the first in the box that
    // still shows; once that box is closed, a new one holds only what comes next.
    Vistrel* w = m_w.get();
    if (w->m_recordWarning)
        w->m_recordWarning->close();
    QTRY_VERIFY(!w->m_recordWarning);
    w->ShowRecordWarning(QStringLiteral("first.mp4"));
    w->ShowRecordWarning(QStringLiteral("second.mp4"));
    QString said = warningText();
    QVERIFY2(said.contains("first.mp4") && said.contains("second.mp4"), qPrintable(said));
    w->m_recordWarning->close();
    QTRY_VERIFY(!w->m_recordWarning);
    w->ShowRecordWarning(QStringLiteral("third.mp4"));
    said = warningText();
    QVERIFY2(said.contains("third.mp4") && !said.contains("first.mp4"), qPrintable(said));
    w->m_recordWarning->close();
    QTRY_VERIFY(!w->m_recordWarning);
}

void TstRecordStation::writeFailureEndsTheRecording_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("mp4 (F9)") << int(RECORD_MP4);
    QTest::newRow("raw stream") << int(RECORD_RAW);
}

void TstRecordStation::writeFailureEndsTheRecording()
{
    // The recording folder on a small file system: both windows record until it is full.
    QFETCH(int, kind);
    Vistrel* w = m_w.get();
    connectBoth();
    MyAppConfig* cfg = w->AppConfig();
    const QString savedRec = cfg->default_video_saving_directory, savedSnap = cfg->default_record_open_directory;
    ptest::SmallDisk disk;
    const QString savedRecDir = w->m_recDir, savedSnapDir = w->m_snapDir, savedLast = w->m_lastRecPath;
    const auto restore = qScopeGuard([&] {
        // The folders on the small disk go with it.
        cfg->default_video_saving_directory = savedRec;
        cfg->default_record_open_directory = savedSnap;
        w->m_recDir = savedRecDir;
        w->m_snapDir = savedSnapDir;
        w->m_lastRecPath = savedLast;
    });
    QVERIFY(disk.setup(m_dir.filePath(QString("small%1").arg(kind)), 400));
    cfg->default_video_saving_directory = disk.dir;
    cfg->default_record_open_directory = disk.dir;
    if (w->m_notifyRec)
        w->m_notifyRec->hide();
    if (w->m_recordWarning)
        w->m_recordWarning->close();
    auto toggle = [&] {
        if (kind == RECORD_MP4)
            w->ui.action_ctrlRec->trigger();
        else
            w->seiInfoForm().pushButton->click();
    };
    const QString day = recpaths::RecordDayFolder(disk.dir, QDate::currentDate());
    const QString ext = kind == RECORD_MP4 ? "mp4" : "dat";
    toggle();
    QVERIFY(w->m_video[0].recording && w->m_video[1].recording);
    const QStringList files = filesIn(day, "\\." + ext + "$");
    QCOMPARE(files.size(), 2);

    // Full: the recording stops by itself, and the operator is told which files and why.
    QTRY_VERIFY_WITH_TIMEOUT(!w->m_video[0].recording && !w->m_video[1].recording, 60000);
    const QString said = warningText();
    QVERIFY2(said.contains(disk.error()), qPrintable(said));
    for (const QString& f : files)
        QVERIFY2(said.contains(f), qPrintable(said));
    QVERIFY(!w->ui.action_ctrlRec->isChecked());
    QCOMPARE(w->seiInfoForm().pushButton->text(), kRawStart);
    QVERIFY(!statusText().contains(kRecording1) && !statusText().contains(kRecording2));
    QTRY_COMPARE_WITH_TIMEOUT(w->m_recClockTimerId, 0, 5000);
    QVERIFY(w->m_video[0].tip()->isHidden() && w->m_video[1].tip()->isHidden());
    QCOMPARE(w->m_recSplitTimerId, 0);
    // No notice names them as done.
    QVERIFY(!w->m_notifyRec || !w->m_notifyRec->isVisible());
    // What was written plays, and ends cleanly.
    for (const QString& f : files) {
        if (!QFileInfo::exists(f))
            continue;  // a window that got no picture onto the disk before it was full
        const ptest::Probe p = ptest::ffprobe(f, true);
        QVERIFY2(!p.vcodec.isEmpty() && p.frames > 0, qPrintable(f));
        QString why;
        if (kind == RECORD_MP4)
            QVERIFY2(ptest::mp4_boxes_whole(f, &why), qPrintable(f + ": " + why));
    }
    QVERIFY(QFileInfo::exists(files.first()) || QFileInfo::exists(files.last()));
    // Both files together keep what the disk took, but the last fragment (buffer) of each.
    const QString lost = ptest::kept_short_of_full_disk(files, kind == RECORD_MP4, 400 * 1024);
    QVERIFY2(lost.isEmpty(), qPrintable(lost));
    w->m_recordWarning->close();
    QTRY_VERIFY(!w->m_recordWarning);

    // Started again on the full disk: the write error again, never "no picture".
    disk.fill_up();
    toggle();
    if (w->m_video[0].recording || w->m_video[1].recording) {
        // Stopped by hand as soon as both players have given up (each at its first key frame),
        // before the station's poll finds it: the stop tells the failures. (A window stopped
        // before its first key frame got no picture, and is told so.)
        const auto givenUp = [w](int window) {
            RecordStatus st;
            return GetRecdStatus(w->VideoPlayerHandle(window), &st) && !st.recording;
        };
        QTRY_VERIFY_WITH_TIMEOUT(givenUp(1) && givenUp(2), 60000);
        if (w->m_video[0].recording || w->m_video[1].recording)
            toggle();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!warningText().isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->m_video[0].recording && !w->m_video[1].recording, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(warningText().contains(disk.error()), 10000);
    QVERIFY2(!warningText().contains(QString::fromUtf8("没有收到图像")), qPrintable(warningText()));
    QVERIFY(!w->m_notifyRec || !w->m_notifyRec->isVisible());
    QVERIFY(!statusText().contains(kRecording1) && !statusText().contains(kRecording2));
    w->m_recordWarning->close();
    QTRY_VERIFY(!w->m_recordWarning);

    // A snapshot there fails with the reason, and leaves no picture.
    if (w->m_notifySnap)
        w->m_notifySnap->hide();
    w->ui.action_ctrlSingleSnap->trigger();
    QVERIFY2(warningText().contains(disk.error()), qPrintable(warningText()));
    QVERIFY(!w->m_notifySnap || !w->m_notifySnap->isVisible());
    QVERIFY(filesIn(recpaths::SnapDayFolder(disk.dir, QDate::currentDate()), "\\.jpg$").isEmpty());
    w->m_recordWarning->close();
    QTRY_VERIFY(!w->m_recordWarning);
}

void TstRecordStation::streamDropRecordsOnIntoNewFile_data()
{
    VideoWindowRows();
}

void TstRecordStation::streamDropRecordsOnIntoNewFile()
{
    // Both windows record; one window's sender stops for a while and comes back. That window's
    // watchdog reopens it and ends its file; meanwhile its tip says it does not record, and
    // nothing else is said; with the stream back it records on into a new file of the usual
    // name, and the stop names every file. Either window alike.
    QFETCH(int, window);
    const int gone = window - 1, other = 1 - gone;
    StreamSender& sender = window == 1 ? m_s1 : m_s2;
    const QString streamFile = window == 1 ? m_file1 : m_file2;
    const int streamPort = window == 1 ? m_port1 : m_port2;
    const QString recGone = window == 1 ? kRecording1 : kRecording2;
    const QString recOther = window == 1 ? kRecording2 : kRecording1;
    Vistrel* w = m_w.get();
    connectBoth();
    QDir(recDay()).removeRecursively();
    if (w->m_notifyRec)
        w->m_notifyRec->hide();
    if (w->m_recordWarning)
        w->m_recordWarning->close();
    const int hGone = w->VideoPlayerHandle(gone + 1), hOther = w->VideoPlayerHandle(other + 1);
    // Every player each window has while it records (a reopen's new player lives for many
    // turns of the event loop: it waits for its stream).
    QSet<int> players[2];
    players[gone] << hGone;
    players[other] << hOther;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        players[0] << w->VideoPlayerHandle(1);
        players[1] << w->VideoPlayerHandle(2);
    });
    watch.start(1);
    w->ui.action_ctrlRec->trigger();
    QVERIFY(w->m_video[0].recording && w->m_video[1].recording);
    QTRY_VERIFY_WITH_TIMEOUT(w->m_recSeconds >= 3, 5000);
    sender.stop();
    const auto restart = qScopeGuard([&] {
        if (!sender.running())
            sender.startFile(streamFile, streamPort);
    });
    VideoWindow& v = w->m_video[gone];
    // The watchdog reopens the window (a new player).
    QTRY_VERIFY_WITH_TIMEOUT(w->VideoPlayerHandle(window) != hGone && v.playing, 60000);
    const QString waiting = QString::fromUtf8("未在录像");
    QTRY_VERIFY_WITH_TIMEOUT(v.tip()->isVisible() && v.tip()->timeText()->text().contains(waiting), 5000);
    QVERIFY(v.tip()->recIcon()->isHidden());
    QVERIFY(!statusText().contains(recGone) && statusText().contains(recOther));
    QVERIFY(w->ui.action_ctrlRec->isChecked());  // the recording goes on: F9 stops it
    QVERIFY(w->m_video[other].recording);
    // Some seconds without the stream, through more reopens: the tip keeps saying so, whole.
    for (int k = 0; k < 4; ++k) {
        QTest::qWait(1000);
        QVERIFY(v.tip()->isVisible() && v.tip()->timeText()->text().contains(waiting));
        const QLabel* said = v.tip()->timeText();
        QVERIFY2(said->mapTo(v.tip(), QPoint(said->fontMetrics().horizontalAdvance(said->text()), 0)).x() <= v.tip()->width(),
                 qPrintable(QString("the tip of %1 px cuts \"%2\"").arg(v.tip()->width()).arg(said->text())));
    }
    QVERIFY(!w->m_notifyRec || !w->m_notifyRec->isVisible());
    QVERIFY(warningText().isEmpty());

    QVERIFY(sender.startFile(streamFile, streamPort));
    // Back: the window records again, into a new file named by its new player, and its tip
    // shows the recording again.
    QTRY_VERIFY_WITH_TIMEOUT(v.recording && statusText().contains(recGone), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!v.tip()->recIcon()->isHidden() && !v.tip()->timeText()->text().contains(waiting), 30000);
    if (v.setup().tipShowsClock)
        QTRY_VERIFY_WITH_TIMEOUT(v.tip()->timeText()->text().startsWith("record "), 30000);
    const int hBack = w->VideoPlayerHandle(window);
    QTRY_VERIFY_WITH_TIMEOUT(!filesIn(recDay(), QString("^\\d{6}_%1\\.mp4$").arg(hBack + 1)).isEmpty(), 10000);
    const QString resumed = filesIn(recDay(), QString("^\\d{6}_%1\\.mp4$").arg(hBack + 1)).first();
    QTRY_VERIFY_WITH_TIMEOUT(ptest::ffprobe(resumed).duration >= 2, 30000);
    watch.stop();
    w->ui.action_ctrlRec->trigger();  // F9 stops
    QVERIFY(!w->m_video[0].recording && !w->m_video[1].recording);
    QVERIFY(!w->ui.action_ctrlRec->isChecked());
    QVERIFY(warningText().isEmpty());

    const QStringList first = filesIn(recDay(), QString("^\\d{6}_%1\\.mp4$").arg(hGone + 1));
    const QStringList two = filesIn(recDay(), QString("^\\d{6}_%1\\.mp4$").arg(hOther + 1));
    QCOMPARE(first.size(), 1);
    QCOMPARE(two.size(), 1);
    // Only the files with pictures: a reopen's file that got none was not kept. On a busy
    // machine a window may be reopened once more while its picture is slow to come back, or
    // the other window's stream may stall long enough for a reopen of its own: the file that
    // ends so holds pictures too, and is named with the others.
    const QStringList all = filesIn(recDay(), "\\.mp4$");
    const QString listed = all.join(' ') + QString(" (the other window now handle %1, was %2)").arg(w->VideoPlayerHandle(other + 1)).arg(hOther);
    QVERIFY2(all.contains(first.first()) && all.contains(two.first()) && all.contains(resumed), qPrintable(listed));
    // A file more is one the station started, of a player one of the windows had (a reopen).
    for (const QString& f : all) {
        const int handle = QFileInfo(f).completeBaseName().section('_', 1).toInt() - 1;
        QVERIFY2(players[0].contains(handle) || players[1].contains(handle),
                 qPrintable(QString("%1 is not a file of a player the windows had (%2)").arg(f, listed)));
    }
    if (all.size() != 3)
        qDebug("files of a recording through a reopen on a busy machine: %s", qPrintable(listed));
    for (const QString& f : all) {
        const ptest::Probe p = ptest::ffprobe(f);
        const bool ours = f == first.first() || f == two.first() || f == resumed;
        QVERIFY2(!p.vcodec.isEmpty() && p.duration > (ours ? 1 : 0), qPrintable(QString("%1: %2 s").arg(f).arg(p.duration)));
    }
    // The notice names every file of the recording.
    QVERIFY(w->m_notifyRec && w->m_notifyRec->isVisible());
    const QString shown = w->m_notifyRec->ui.label_msg->text().remove('\n');
    for (const QString& f : all)
        QVERIFY2(shown.contains(QFileInfo(f).fileName()), qPrintable(shown));
    // The folder once, then each file on a line of its own (in the order the notice has them).
    QStringList names;
    for (const QString& f : all)
        names << QFileInfo(f).fileName();
    std::sort(names.begin(), names.end(),
              [&](const QString& a, const QString& b) { return shown.indexOf(a) < shown.indexOf(b); });
    QCOMPARE(NoticeShowsProblem(w->m_notifyRec->ui.label_msg, recDay() + "/\n" + names.join('\n')), QString());
}

void TstRecordStation::sizeChangeRecordsOnIntoNewFile()
{
    // Window 1's encoder goes over to another picture size with the same codec, on the same port,
    // while both windows record: the window goes on with its player, its recording into a new
    // file (the same name with "_1" added) whose header tells the new size, and the stop's notice
    // names every file. The sender switches streams at the end of a pass, the new stream's first
    // picture right behind the old one's last: a sender started anew leaves the port silent
    // while its process starts, on a busy machine for the watchdog's whole period (no picture
    // and nothing coming in), and the watchdog then rightly reopens the window.
    Vistrel* w = m_w.get();
    connectBoth();
    QDir(recDay()).removeRecursively();
    if (w->m_notifyRec)
        w->m_notifyRec->hide();
    const QString large = MakeStreamFile("h264", m_dir.filePath("large.h264"), 10, "480x272");
    QVERIFY(!large.isEmpty());
    const int h1 = w->VideoPlayerHandle(1), h2 = w->VideoPlayerHandle(2);
    // What a failed check saw: the day folder's files with their sizes, each window's player
    // and whether it plays and records.
    const auto seen = [&](const QString& what) {
        QStringList files;
        for (const QFileInfo& f : QDir(recDay()).entryInfoList(QDir::Files, QDir::Name))
            files << QString("%1 (%2 bytes)").arg(f.fileName()).arg(f.size());
        QStringList windows;
        for (int n = 1; n <= 2; ++n)
            windows << QString("window %1: player %2, %3, %4").arg(n).arg(w->VideoPlayerHandle(n))
                           .arg(w->m_video[n - 1].playing ? "playing" : "not playing")
                           .arg(w->m_video[n - 1].recording ? "recording" : "not recording");
        return QString("%1; %2 holds: %3; %4").arg(what, recDay(), files.isEmpty() ? "nothing" : files.join(", "),
                                                   windows.join("; "));
    };
    w->ui.action_ctrlRec->trigger();
    QVERIFY2(w->m_video[0].recording && w->m_video[1].recording, qPrintable(seen("F9 did not start both recordings")));
    QStringList first;
    QTRY_VERIFY2_WITH_TIMEOUT((first = filesIn(recDay(), QString("^\\d{6}_%1\\.mp4$").arg(h1 + 1))).size() == 1 &&
                                  QFileInfo(first.first()).size() > 0,
                              qPrintable(seen(QString("window 1's file (_%1.mp4) has no picture").arg(h1 + 1))), 15000);
    const auto restore = qScopeGuard([&] {
        PointLinkAt(m_file1, m_stream1);
        m_s1.stop();
        m_s1.startFile(m_file1, m_port1);
    });
    QVERIFY(PointLinkAt(m_file1, large));
    const QString next = QFileInfo(first.first()).path() + "/" + QFileInfo(first.first()).completeBaseName() + "_1.mp4";
    // The new file's header is written with the new stream's first picture.
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(next).size() > 0,
                              qPrintable(seen(QString("the new size's file %1 has no picture").arg(QFileInfo(next).fileName()))),
                              30000);
    QCOMPARE(w->VideoPlayerHandle(1), h1);  // the same player: no reopen
    w->ui.action_ctrlRec->trigger();  // F9 stops
    QVERIFY2(!w->m_video[0].recording && !w->m_video[1].recording, qPrintable(seen("F9 did not stop both recordings")));
    QVERIFY2(warningText().isEmpty(), qPrintable(seen("a box says: " + warningText())));

    const QStringList two = filesIn(recDay(), QString("^\\d{6}_%1\\.mp4$").arg(h2 + 1));
    QCOMPARE(two.size(), 1);
    const ptest::Probe a = ptest::ffprobe(first.first()), b = ptest::ffprobe(next);
    QCOMPARE(QSize(a.width, a.height), QSize(320, 240));
    QCOMPARE(QSize(b.width, b.height), QSize(480, 272));
    QCOMPARE(b.vcodec, QString("h264"));
    // The notice names the three files, the folder once.
    QVERIFY(w->m_notifyRec && w->m_notifyRec->isVisible());
    const QString shown = w->m_notifyRec->ui.label_msg->text().remove('\n');
    QStringList names;
    for (const QString& f : {first.first(), next, two.first()}) {
        QVERIFY2(shown.contains(QFileInfo(f).fileName()), qPrintable(shown));
        names << QFileInfo(f).fileName();
    }
    std::sort(names.begin(), names.end(),
              [&](const QString& x, const QString& y) { return shown.indexOf(x) < shown.indexOf(y); });
    QCOMPARE(NoticeShowsProblem(w->m_notifyRec->ui.label_msg, recDay() + "/\n" + names.join('\n')), QString());
}

void TstRecordStation::noticeButtonsOpenFolderAndFile()
{
    Vistrel* w = m_w.get();
    // The desktop's handler is a script of the test's: the path in its log is the fence.
    test_support::DesktopHandler desktop;
    QVERIFY(desktop.ok());
    QVERIFY(w->m_notifyRec && w->m_notifySnap);
    const QString rec = w->m_lastRecPath;
    // The last recording of the functions before is the file the notice opens.
    QVERIFY2(QFileInfo::exists(rec), qPrintable("no recording to open: " + rec));
    w->OnContSnapEnd(filesIn(snapDay(), "\\.jpg$").first());
    const QString snapFile = w->m_lastSnapPath;
    w->OnRecAviEnd();
    w->m_notifyRec->ui.pushButton_openRecDir->click();
    w->m_notifySnap->ui.pushButton_openDir->click();
    w->m_notifyRec->ui.pushButton_openFile->click();  // a snapshot notice is up: the snapshot
    for (const QString& path : {w->m_recDir, w->m_snapDir, snapFile})
        QVERIFY2(desktop.waitFor(desktop.closed(path)), qPrintable(desktop.log().join('|')));
    QCOMPARE(desktop.log().size(), 6);
    // Five seconds after its show the snapshot notice goes and forgets its file.
    QTRY_VERIFY_WITH_TIMEOUT(!w->m_notifySnap->isVisible(), 7000);
    QVERIFY(w->m_lastSnapPath.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!w->m_notifyRec->isVisible(), 2000);
    w->m_notifyRec->ui.pushButton_openFile->click();
    QVERIFY2(desktop.waitFor(desktop.closed(rec)), qPrintable(desktop.log().join('|')));
    QCOMPARE(desktop.log().size(), 8);
    // A file the desktop has no program for is named in a warning.
    ModalCloser closer;
    desktop.setUnregistered(true);
    w->m_notifyRec->ui.pushButton_openFile->click();
    QTRY_COMPARE_WITH_TIMEOUT(closer.texts.size(), 1, 20000);
    QCOMPARE(closer.texts[0].remove(QChar(0x200B)), QString::fromUtf8("无法打开：\n%1\n桌面没有能打开它的程序。").arg(rec));
}

void TstRecordStation::disconnectFinalisesTheRecording()
{
    Vistrel* w = m_w.get();
    connectBoth();
    QDir(recDay()).removeRecursively();
    w->ui.action_ctrlRec->trigger();
    const QString file2 = w->m_lastRecPath;
    QTRY_VERIFY_WITH_TIMEOUT(w->m_recSeconds >= 3, 5000);
    w->OnOpenVideo2();  // window 2 goes: its file is complete, it records no more
    QVERIFY(!w->m_video[1].recording);
    QVERIFY(w->m_video[1].tip()->isHidden());
    QVERIFY(!statusText().contains(kRecording2) && statusText().contains(kRecording1));
    QVERIFY(w->ui.action_ctrlRec->isChecked());
    const ptest::Probe p2 = ptest::ffprobe(file2, true);
    QCOMPARE(p2.vcodec, QString("hevc"));
    QVERIFY(p2.frames > 30);
    if (w->m_notifyRec)
        w->m_notifyRec->hide();
    w->OnOpenVideo1();  // the last recording window goes: the recording ends as a stop does
    QVERIFY(!w->m_video[0].recording);
    QVERIFY(!w->ui.action_ctrlRec->isChecked());
    QCOMPARE(w->m_recSplitTimerId, 0);
    QVERIFY(w->m_notifyRec->isVisible());
    QVERIFY(!statusText().contains(kRecording1));
    QTRY_COMPARE_WITH_TIMEOUT(w->m_recClockTimerId, 0, 3000);
}

void TstRecordStation::killedStationLeavesPlayableFile()
{
    // A station in its own process records window 1 and is killed: the fragmented MP4 plays.
    const int port = FreeUdpPort();
    StreamSender s;
    QVERIFY(s.start("h264", port, 60, "320x240"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString dir = m_dir.filePath("killed");
    child.start(QStringLiteral(STATION_REC_CHILD), {QString::number(port), dir});
    QVERIFY(child.waitForStarted(test_support::ScaledMs(10000)));
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("\n") || child.state() == QProcess::NotRunning, 60000);
    QVERIFY2(out.startsWith("REC "), out.constData());
    const QString path = QString::fromUtf8(out.mid(4).trimmed());
    // Several fragments are on disk.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 150000, 30000);
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(test_support::ScaledMs(10000)));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const ptest::Probe p = ptest::ffprobe(path, true);
    QCOMPARE(p.vcodec, QString("h264"));
    QCOMPARE(p.width, 320);
    QVERIFY2(p.frames >= 30, qPrintable(QString::number(p.frames)));
}

void TstRecordStation::closingTheStationFinalisesTheRecording()
{
    Vistrel* w = m_w.get();
    connectBoth();
    QDir(recDay()).removeRecursively();
    w->ui.action_ctrlRec->trigger();
    QVERIFY(w->m_video[0].recording && w->m_video[1].recording);
    QTRY_VERIFY_WITH_TIMEOUT(w->m_recSeconds >= 3, 5000);
    CloseVideoStation(m_w);
    const QStringList files = filesIn(recDay(), "\\.mp4$");
    QCOMPARE(files.size(), 2);
    for (const QString& f : files) {
        const ptest::Probe p = ptest::ffprobe(f, true);
        QVERIFY2(p.duration >= 3 - kKeyInterval - kSlack && p.frames > 30, qPrintable(f));
    }
}

void TstRecordStation::cleanupTestCase()
{
    CloseVideoStation(m_w);
}

int main(int argc, char** argv)
{
    // The configuration file is this test's own, in its working folder.
    test_support::UseWorkingFolderConfig();
    QApplication app(argc, argv);
    Install_Font_Substitutes();
    TstRecordStation tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_record_station.moc"
