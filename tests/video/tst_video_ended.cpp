// A live stream that ends by itself: both windows play RTSP from the real RTSP server, the
// server goes away, and each window shows "No Signal" while the status bar stops saying it is
// connected. Window 2 is closed as the operator would close it and connects again once the
// server is back; window 1 waits for its watchdog's reopen.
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
    // Window 1's watchdog does not tick while the test looks: the window waits for it.
    w->AppConfig()->check_video_ms = 600000;
    const int port = FreeTcpPort();
    RtspServer rtsp;
    QVERIFY(rtsp.start(port, false));
    c.cbb_stream_type->setCurrentIndex(STREAM_RTSP);
    c.comboBox_2->setEditText(rtsp.url("track0"));
    c.le_ctrlVideoIpAddr2->setText(rtsp.url("track1"));
    QTest::mouseClick(c.pushButton_22, Qt::LeftButton);
    QTest::mouseClick(c.pushButton_23, Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return w->m_video[0].playing && w->m_video[1].playing; }, 20000));
    const auto d1 = w->m_renderStats.drawn[0], d2 = w->m_renderStats.drawn[1];
    QVERIFY(WaitUntil([&] { return w->m_renderStats.drawn[0] > d1 + 5 && w->m_renderStats.drawn[1] > d2 + 5; }, 20000));
    QCOMPARE(statusText(), QString::fromUtf8("视频1已连接  视频2已连接  "));
    QVERIFY(w->HasVideoSignal(1) && w->HasVideoSignal(2));

    rtsp.stop();
    // The player reports the end: neither window is reported connected any more.
    QVERIFY2(WaitUntil([&] { return statusText() == QString::fromUtf8("视频未连接"); }, 20000), qPrintable(statusText()));
    // Window 2 is closed, ready to connect again; window 1 waits for its watchdog.
    QVERIFY(!w->m_video[1].playing);
    QCOMPARE(c.pushButton_23->text(), QString::fromUtf8("连接"));
    QVERIFY(!w->HasVideoSignal(2));
    QVERIFY(w->m_video[0].playing);
    QVERIFY(w->m_checkVideoTimerId != 0);
    QVERIFY(!w->HasVideoSignal(1));
    QVERIFY(showsNoSignal(w->ui.videoWin1));
    QVERIFY(showsNoSignal(w->ui.videoWin2));

    // The server back: window 2 connects again at the operator's click.
    QVERIFY(rtsp.start(port, false));
    QTest::mouseClick(c.pushButton_23, Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return w->m_video[1].playing; }, 20000));
    QVERIFY2(statusText().contains(QString::fromUtf8("视频2已连接")), qPrintable(statusText()));
    QVERIFY(!statusText().contains(QString::fromUtf8("视频1已连接")));
    const auto d2b = w->m_renderStats.drawn[1];
    QVERIFY(WaitUntil([&] { return w->m_renderStats.drawn[1] > d2b + 5; }, 20000));
    QVERIFY(w->HasVideoSignal(2));
    // Window 1's watchdog ticks once (now rather than after the long period), at the end of the
    // period in which it last drew: its stream ended, so it reopens window 1 on the server that
    // is back without waiting a whole period more, and it plays and is reported connected again.
    QVERIFY(w->m_video[0].playing && !w->HasVideoSignal(1));
    QVERIFY(w->m_checkVideoTimerId != 0);
    QVERIFY(w->m_video[0].frameDrawn != 0);  // it drew in this period
    {
        QTimerEvent tick(w->m_checkVideoTimerId);
        QCoreApplication::sendEvent(w, &tick);
    }
    const auto d1b = w->m_renderStats.drawn[0];
    QVERIFY2(WaitUntil([&] { return w->m_renderStats.drawn[0] > d1b + 5; }, 20000), "window 1 was not reopened");
    QVERIFY(w->HasVideoSignal(1));
    QVERIFY2(WaitUntil([&] { return statusText() == QString::fromUtf8("视频1已连接  视频2已连接  "); }, 10000),
             qPrintable(statusText()));
    QVERIFY(w->m_checkVideoTimerId != 0);  // and the watchdog watches on
    QTest::mouseClick(c.pushButton_23, Qt::LeftButton);
    QTest::mouseClick(c.pushButton_22, Qt::LeftButton);
    QVERIFY(!w->m_video[0].playing && !w->m_video[1].playing);
    rtsp.stop();
}

void TstVideoEnded::cleanupTestCase()
{
    CloseVideoStation(m_w);
}

QTEST_MAIN(TstVideoEnded)
#include "tst_video_ended.moc"
