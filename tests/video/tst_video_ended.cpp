// A live stream that ends by itself: both windows play RTSP from the real RTSP server, the
// server goes away, and each window shows "No Signal" while the status bar says it waits for its
// pictures; its button still closes it. When the server is back, each window's own watchdog,
// ticked by its real timer, reopens it and it plays and is reported connected again.
#include "video_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <QtTest>

#include "DecodedFrameRecord.h"
#include "MyAppConfig.h"
#include "QMyVideoWidget.h"
#include "vistrel.h"

class TstVideoEnded : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void serverGoneShowsNoSignal();
    void cleanupTestCase();

private:
    QString statusText() const { return m_w->m_statusLabelLeft->text(); }
    // "No Signal" is painted in grey once the widget is Qt's to paint again.
    bool showsNoSignal(QWidget* v)
    {
        int grey = 0;
        QImage img;
        const bool shown = WaitUntil([&] {
            if (!v->updatesEnabled())
                return false;
            v->update();
            img = GrabWidget(v);
            grey = CountColour(img, img.rect(), qRgb(150, 150, 150), 30);
            return grey > 300;
        }, 10000);
        if (!shown) {
            img.save(v->objectName() + "-no-signal.png");
            qWarning() << v->objectName() << "grey pixels" << grey << "updates" << v->updatesEnabled();
        }
        return shown;
    }
    std::unique_ptr<Vistrel> m_w;
};

void TstVideoEnded::initTestCase()
{
    m_w = MakeVideoStation();
    QVERIFY(m_w);
    m_w->SetVideoDisplayMode(2);  // side by side: both windows on the screen
    m_w->ui.videoWin1->setFixedSize(400, 300);
    m_w->ui.videoWin2->setFixedSize(400, 300);
    m_w->ui.videoWin1->show();
    m_w->ui.videoWin2->show();
    QVERIFY(WaitUntil([&] { return m_w->ui.videoWin2->isVisible() && m_w->ui.videoWin2->width() == 400; }, 5000));
    m_w->connectionForm().comboBox->setEditText("127.0.0.1");
}

void TstVideoEnded::serverGoneShowsNoSignal()
{
    Vistrel* w = m_w.get();
    auto& c = w->connectionForm();
    // The watchdogs' shortest period: they tick on their own while the test waits.
    w->AppConfig()->check_video_ms = 5000;
    const int port = FreeTcpPort();
    RtspServer rtsp;
    QVERIFY(rtsp.start(port, false));
    c.cbb_stream_type->setCurrentIndex(STREAM_RTSP);
    c.comboBox_2->setEditText(rtsp.url("track0"));
    c.le_ctrlVideoIpAddr2->setText(rtsp.url("track1"));
    QPushButton* buttons[2] = {c.pushButton_22, c.pushButton_23};
    for (QPushButton* b : buttons)
        QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return w->m_video[0].playing && w->m_video[1].playing; }, 20000));
    const auto d1 = w->m_video[0].stats().drawn, d2 = w->m_video[1].stats().drawn;
    QVERIFY(WaitUntil([&] { return w->m_video[0].stats().drawn > d1 + 5 && w->m_video[1].stats().drawn > d2 + 5; }, 20000));
    QVERIFY2(WaitUntil([&] { return statusText() == QString::fromUtf8("视频1已连接  视频2已连接  "); }, 5000),
             qPrintable(statusText()));
    QVERIFY(w->HasVideoSignal(1) && w->HasVideoSignal(2));

    rtsp.stop();
    // The player reports the end: neither window is reported connected any more; each waits
    // for its pictures, in the watchdog's hands, its button ready to close it.
    const QString waiting = QString::fromUtf8("视频1等待图像  视频2等待图像  ");
    QVERIFY2(WaitUntil([&] { return statusText() == waiting; }, 20000), qPrintable(statusText()));
    for (int i = 0; i < 2; ++i) {
        const VideoWindow& v = w->m_video[i];
        QVERIFY2(v.playing && v.WatchdogRunning() && !w->HasVideoSignal(i + 1), qPrintable(QString::number(i + 1)));
        QCOMPARE(buttons[i]->text(), QString::fromUtf8("关闭"));
        QVERIFY(showsNoSignal(v.widget()));
    }
    // A watchdog reopen of each window without the server (a new player tried, found no
    // stream): the windows stay as they were, neither is closed.
    const unsigned long long tried[2] = {w->m_video[0].playerSerial, w->m_video[1].playerSerial};
    QVERIFY(WaitUntil([&] {
        for (int i = 0; i < 2; ++i)
            if (w->m_video[i].playerSerial == tried[i] || w->m_video[i].Connecting())
                return false;
        return true;
    }, 40000));
    QCOMPARE(statusText(), waiting);
    for (int i = 0; i < 2; ++i)
        QVERIFY(w->m_video[i].playing && buttons[i]->text() == QString::fromUtf8("关闭"));

    // The server back: each window's watchdog reopens it by itself.
    QVERIFY(rtsp.start(port, false));
    const auto b1 = w->m_video[0].stats().drawn, b2 = w->m_video[1].stats().drawn;
    QVERIFY2(WaitUntil([&] { return w->m_video[0].stats().drawn > b1 + 5 && w->m_video[1].stats().drawn > b2 + 5; }, 40000),
             qPrintable(QString("drawn since: %1, %2").arg(w->m_video[0].stats().drawn - b1).arg(w->m_video[1].stats().drawn - b2)));
    QVERIFY2(WaitUntil([&] { return statusText() == QString::fromUtf8("视频1已连接  视频2已连接  "); }, 10000),
             qPrintable(statusText()));
    for (int i = 0; i < 2; ++i) {
        QVERIFY(w->HasVideoSignal(i + 1));
        QVERIFY(w->m_video[i].WatchdogRunning());  // and the watchdog watches on
    }
    for (QPushButton* b : buttons)
        QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(!w->m_video[0].playing && !w->m_video[1].playing);
    QVERIFY(!w->m_video[0].WatchdogRunning() && !w->m_video[1].WatchdogRunning());
    rtsp.stop();
}

void TstVideoEnded::cleanupTestCase()
{
    CloseVideoStation(m_w);
}

QTEST_MAIN(TstVideoEnded)
#include "tst_video_ended.moc"
