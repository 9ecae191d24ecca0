// The control link against the payload simulator: opening, closing and failing on a
// pseudo-terminal, UDP and TCP with the panel's guards and messages; telemetry and reply frames
// reaching the window; damaged streams.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QSet>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QScopeGuard>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QTest>

#include <filesystem>

#include "MyAppConfig.h"
#include "MyTransDlg.h"
#include "DecodedFrameRecord.h"
#include "QMyEvent.h"
#include "linkui_support.h"
#include "real_pointer.h"
#include "vistrel.h"

namespace {

// Records the telemetry and reply events the window receives, before it handles them.
class EventTap : public QObject {
public:
    QList<QByteArray> telemetry;  // 60-byte records
    QList<int> replies;           // identifiers
    bool eventFilter(QObject*, QEvent* e) override
    {
        const int type = int(e->type());
        if (type != EVT_POD_TELEMETRY && type != EVT_PAYLOAD_FRAME)
            return false;
        auto* me = static_cast<QMyEvent*>(e);
        const auto* d = static_cast<const uint8_t*>(me->m_data);
        if (type == EVT_POD_TELEMETRY && d)
            telemetry << QByteArray(reinterpret_cast<const char*>(d), 60);
        else if (type == EVT_PAYLOAD_FRAME && d && me->m_len >= 2)
            replies << (d[0] | (d[1] << 8));
        return false;
    }
};

QJsonObject Tele(int seq, const QString& fault = QString())
{
    QJsonObject item{{"telemetry", QJsonObject{{"cmd_feedback", seq}}}};
    if (!fault.isEmpty())
        item["fault"] = fault;
    return item;
}

}  // namespace

class TestLink : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Vistrel> w;
    ModalCloser* closer = nullptr;
    EventTap tap;

    Ui_ui_connection& c() { return w->m_uiConnection; }
    QString statusRight() const { return w->m_statusLabelRight->text(); }

    void setSerialPort(const QString& path)
    {
        c().cbb_ctrlSerialNo->addItem(path);
        c().cbb_ctrlSerialNo->setCurrentIndex(c().cbb_ctrlSerialNo->count() - 1);
        c().cbb_ctrlSerialBaudRate->setCurrentIndex(5);
    }
    void setNetwork(bool udp, int remotePort) { AimNetworkLinkAt(w.get(), udp, remotePort); }
    void clickSerial() { QTest::mouseClick(c().pushButton_25, Qt::LeftButton); }
    // The system's serial ports by the names the station lists them under, and the panel's list.
    static QStringList systemPorts()
    {
        QStringList out;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            out << info.portName();
        return out;
    }
    QStringList listedPorts()
    {
        QStringList out;
        for (int i = 0; i < c().cbb_ctrlSerialNo->count(); ++i)
            out << c().cbb_ctrlSerialNo->itemText(i);
        return out;
    }
    void clickNetwork() { QTest::mouseClick(c().pushButton_26, Qt::LeftButton); }
    // The TCP connect runs on its own thread; the toggle is enabled again once it is done.
    bool waitTcpOutcome()
    {
        return SimPeer::waitUntil([&] { return !w->link().m_tcpConnect && c().pushButton_26->isEnabled(); }, 5000);
    }
    bool waitBox() { return SimPeer::waitUntil([&] { return !closer->texts.isEmpty(); }, 3000); }

private slots:
    void initTestCase()
    {
        w = MakeStation();
        closer = new ModalCloser(this);
        w->installEventFilter(&tap);
    }

    void cleanupTestCase()
    {
        w->close();
        w.reset();
    }

    void init()
    {
        closer->texts.clear();
        tap.telemetry.clear();
        tap.replies.clear();
    }

    // Serial link on a pseudo-terminal; the network toggle is refused while it is open.
    void serialOpenGuardClose()
    {
        SimPeer sim;
        QVERIFY(sim.start({"payload", "--transport", "pty", "--print"}));
        setSerialPort(sim.ptyPath());
        clickSerial();
        QCOMPARE(w->link().m_linkState, 1);
        QVERIFY(w->link().m_ctrlHandle > 0);
        QCOMPARE(c().pushButton_25->text(), QStringLiteral("断开"));
        QCOMPARE(statusRight(), QStringLiteral("串口已连接"));
        QVERIFY(Fence(w.get(), sim));  // frames go out on the serial link

        setNetwork(true, FreeUdpPort());
        clickNetwork();
        QVERIFY(waitBox());
        QVERIFY(closer->texts.first().contains(QStringLiteral("请先关闭串口")));
        QCOMPARE(w->link().m_linkState, 1);

        // telemetry over the serial link reaches the window
        sim.command({{"cmd", "telemetry"}, {"count", 1}, {"fields", QJsonObject{{"servo_mode", 7}, {"cmd_feedback", 9}}}});
        QVERIFY(SimPeer::waitUntil([&] { return w->m_tracking; }, 3000));
        QCOMPARE(int(w->m_podTelemetry[46]), 9);

        clickSerial();
        QCOMPARE(w->link().m_linkState, 0);
        QCOMPARE(w->link().m_ctrlHandle, -1);
        QCOMPARE(w->link().m_sendTimerId, -1);
        QCOMPARE(w->link().m_navTimerId, -1);
        QCOMPARE(c().pushButton_25->text(), QStringLiteral("连接"));
        QCOMPARE(statusRight(), QStringLiteral("控制连接关闭"));
    }

    // A serial device that goes away leaves the link shown closed, with a message.
    void serialDeviceGone()
    {
        auto sim = std::make_unique<SimPeer>();
        QVERIFY(sim->start({"payload", "--transport", "pty", "--print"}));
        setSerialPort(sim->ptyPath());
        clickSerial();
        QCOMPARE(w->link().m_linkState, 1);
        sim.reset();  // the simulator ends: its pseudo-terminal closes
        QVERIFY(SimPeer::waitUntil([&] { return w->link().m_linkState == 0; }, 5000));
        QVERIFY(waitBox());
        QVERIFY(closer->texts.first().contains(QStringLiteral("串口已断开")));
        QCOMPARE(c().pushButton_25->text(), QStringLiteral("连接"));
        QCOMPARE(statusRight(), QStringLiteral("控制连接关闭"));
        QCOMPARE(w->link().m_ctrlHandle, -1);
    }

    void serialOpenFailure()
    {
        setSerialPort(QStringLiteral("/dev/vistrel-no-such-port"));
        clickSerial();
        QVERIFY(waitBox());
        QVERIFY2(closer->texts.first().contains(QStringLiteral("打开/dev/vistrel-no-such-port失败!")),
                 qPrintable(closer->texts.first()));
        QVERIFY(closer->titles.first().contains(QStringLiteral("警告")) || closer->texts.first().contains(QStringLiteral("警告")));
        QCOMPARE(w->link().m_linkState, 0);
        QCOMPARE(c().pushButton_25->text(), QStringLiteral("连接"));
    }

    // UDP link: open, the serial toggle refused, telemetry and replies, damaged stream, close.
    void udpLinkAndTelemetry()
    {
        SimPeer sim;
        QVERIFY(sim.start({"payload", "--transport", "udp", "--print"}));
        setNetwork(true, sim.port());
        clickNetwork();
        QCOMPARE(w->link().m_linkState, 2);
        QCOMPARE(c().pushButton_26->text(), QStringLiteral("断开"));
        QCOMPARE(statusRight(), QStringLiteral("UDP已连接"));

        clickSerial();
        QVERIFY(waitBox());
        QVERIFY(closer->texts.first().contains(QStringLiteral("请先关闭UDP连接")));
        QCOMPARE(w->link().m_linkState, 2);

        // The simulator learns the station's address from its first frame.
        w->SendCommand(0x31, 0, 0, 0, 0);
        QVERIFY(sim.waitFrames([](const QJsonObject&) { return true; }, 1, 3000));

        // A telemetry record: fields and the float position as 1e-7 degree. The status pane is
        // hidden: its labels are left as they are.
        w->m_statPaneHolder->hide();
        QVERIFY(!w->ui.widget_stat->isVisible());
        w->ui.label_target_locate_lon_val->clear();
        sim.command({{"cmd", "telemetry"}, {"count", 1},
                     {"fields", QJsonObject{{"servo_mode", 7}, {"activity", 16}, {"target_lon", 114.5},
                                            {"target_lat", -30.25}, {"target_alt", 88}}}});
        QVERIFY(SimPeer::waitUntil([&] { return !tap.telemetry.isEmpty() && w->m_tracking; }, 3000));
        const uint8_t* r = w->m_podTelemetry;
        const int32_t lon = int32_t(r[27] | (r[28] << 8) | (r[29] << 16) | (uint32_t(r[30]) << 24));
        const int32_t lat = int32_t(r[31] | (r[32] << 8) | (r[33] << 16) | (uint32_t(r[34]) << 24));
        QCOMPARE(lon, 1145000000);
        QCOMPARE(lat, -302500000);
        QCOMPARE(w->ui.pushButton_132->text(), QStringLiteral("停止录像"));
        QVERIFY(w->ui.label_target_locate_lon_val->text().isEmpty());
        // The pane shown, the next record fills its labels.
        w->m_statPaneHolder->show();
        QVERIFY(w->ui.widget_stat->isVisible());
        sim.command({{"cmd", "telemetry"}, {"count", 1},
                     {"fields", QJsonObject{{"servo_mode", 7}, {"activity", 16}, {"target_lon", 114.5},
                                            {"target_lat", -30.25}, {"target_alt", 89}}}});
        QVERIFY(SimPeer::waitUntil([&] { return tap.telemetry.size() >= 2; }, 3000));
        QVERIFY2(w->ui.label_target_locate_lon_val->text().contains(QStringLiteral("114.5")),
                 qPrintable(w->ui.label_target_locate_lon_val->text()));

        // Reply 20 with a 60-byte body is a telemetry record too; the next record clears tracking.
        QByteArray body(60, '\0');
        body[6] = 2;
        body[46] = 0x77;
        tap.telemetry.clear();
        sim.command({{"cmd", "reply"}, {"id", 20}, {"body", QString::fromLatin1(body.toHex())}});
        QVERIFY(SimPeer::waitUntil([&] { return w->m_podTelemetry[46] == 0x77; }, 3000));
        QVERIFY(!w->m_tracking);
        QCOMPARE(tap.replies, QList<int>{20});
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(w->m_podTelemetry), 60), body);
        QCOMPARE(w->ui.pushButton_132->text(), QStringLiteral("开始录像"));

        // A damaged stream in small chunks: only the damaged frames are lost.
        tap.telemetry.clear();
        tap.replies.clear();
        auto reply = [](int id, const char* body, const char* fault = nullptr) {
            QJsonObject r;
            r["id"] = id;
            r["body"] = QString::fromLatin1(body);
            QJsonObject item;
            item["reply"] = r;
            if (fault)
                item["fault"] = QString::fromLatin1(fault);
            return item;
        };
        QJsonObject noise;
        noise["noise"] = 17;
        QJsonObject raw;
        raw["raw"] = QStringLiteral("fc2c01");
        QJsonArray items;
        // The last item marks the end: the window gets the frames in stream order, so once the
        // mark is in, everything before it was taken or dropped.
        const int endMark = 0x7ffe;
        items << Tele(1) << noise << Tele(2, "badcheck") << Tele(3) << reply(16, "0102") << Tele(4, "badend")
              << raw << Tele(5) << reply(17, "aa", "badcheck") << Tele(6, "truncate") << Tele(7)
              << reply(18, "") << reply(endMark, "");
        sim.command({{"cmd", "stream"}, {"items", items}, {"chunks", "split"}, {"seed", 3}, {"gap_ms", 1}});
        QVERIFY(SimPeer::waitUntil([&] { return tap.replies.contains(endMark); }, 5000));
        QList<int> seqs;
        for (const QByteArray& t : tap.telemetry)
            seqs << uint8_t(t[46]);
        QCOMPARE(seqs, (QList<int>{1, 3, 5, 7}));
        QCOMPARE(tap.replies, (QList<int>{16, 18, endMark}));

        clickNetwork();
        QCOMPARE(w->link().m_linkState, 0);
        QCOMPARE(c().pushButton_26->text(), QStringLiteral("连接"));
        QCOMPARE(statusRight(), QStringLiteral("控制连接关闭"));
    }

    // Tab walks the connection panel as it reads, group by group, left to right (address
    // before port, local address before local port), and every stop shows that it has the focus.
    void connectionPanelTabOrder()
    {
        setNetwork(true, 9);  // UDP: the local fields are enabled
        // The panel's theme sheet, from the staged runtime data, as the station finds it.
        std::error_code ec;
        std::filesystem::copy(std::filesystem::path(qgetenv("VISTREL_BIN_DIR").constData()) / "res", "res",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                              ec);
        QVERIFY2(!ec && QFile::exists(QStringLiteral("res/panel_day.qss")), ec.message().c_str());
        QDialog* panel = &w->m_dlgConnection;
        panel->show();
        w->ApplyPanelTheme();  // as the station's filter does when the panel shows
        QVERIFY(panel->styleSheet().contains(QStringLiteral("QPushButton:focus")));
        auto hide = qScopeGuard([panel] { panel->hide(); });
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel));
        const QStringList expected{
            "cbb_stream_type", "comboBox_2", "le_ctrlVideoIpPort1", "pushButton_22",
            "le_ctrlVideoIpAddr2", "le_ctrlVideoIpPort2", "pushButton_23",
            "cbb_ctrlSerialNo", "cbb_ctrlSerialBaudRate", "pushButton_24", "pushButton_25",
            "radioButton_13", "cbb_ctrlConnIpAddr", "cbb_ctrlConnIpPort", "comboBox", "cbb_ctrlConnLocalPort",
            "pushButton_26", "cbb_ctrlSerialNo_2", "cbb_ctrlSerialBaudRate_2", "pushButton_27", "pushButton_28"};
        // A field the current stream type or link kind does not use is disabled: Tab passes it.
        QStringList stops;
        for (const QString& name : expected) {
            auto* wgt = panel->findChild<QWidget*>(name);
            QVERIFY2(wgt, qPrintable(name));
            if (wgt->isEnabled() && wgt->isVisible())
                stops << name;
        }
        QVERIFY(stops.size() >= expected.size() - 4);
        QVERIFY(stops.contains("cbb_ctrlConnLocalPort"));
        c().cbb_stream_type->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(c().cbb_stream_type), 5000);
        QStringList walked;
        QStringList unseen;
        for (int i = 0; i < stops.size(); ++i) {
            QWidget* now = QApplication::focusWidget();
            QVERIFY(now);
            walked << now->objectName();
            const QImage focused = now->grab().toImage();
            QTest::keyClick(now, Qt::Key_Tab);
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != now, 5000);
            // The same widget without the focus looks different.
            const QImage after = now->grab().toImage();
            if (after == focused) {
                unseen << now->objectName();
                focused.save(QStringLiteral("focus-shown-%1.png").arg(now->objectName()));
                after.save(QStringLiteral("focus-gone-%1.png").arg(now->objectName()));
            }
        }
        QCOMPARE(walked, stops);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(c().cbb_stream_type));  // round again
        QVERIFY2(unseen.isEmpty(), qPrintable("focus not shown on: " + unseen.join(' ')));
    }

    // Network fields no link can use are refused before anything opens: a box names the field
    // (an address also its text), the toggle keeps "连接" and the status bar the closed state.
    void networkFieldsRefused_data()
    {
        QTest::addColumn<bool>("udp");
        QTest::addColumn<QString>("field");  // object name of the line edit or combo
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("box");
        QTest::newRow("udp ip a number") << true << "cbb_ctrlConnIpAddr" << "19150" << "设备IP“19150”无效，未连接。";
        QTest::newRow("udp ip empty") << true << "cbb_ctrlConnIpAddr" << "" << "设备IP“”无效";
        QTest::newRow("udp ip octet") << true << "cbb_ctrlConnIpAddr" << "192.168.1.300" << "设备IP“192.168.1.300”";
        QTest::newRow("udp port 0") << true << "cbb_ctrlConnIpPort" << "0" << "输入值超出范围：设备端口";
        QTest::newRow("udp port words") << true << "cbb_ctrlConnIpPort" << "abc" << "输入值无效：设备端口";
        QTest::newRow("udp port too big") << true << "cbb_ctrlConnIpPort" << "65536" << "输入值超出范围：设备端口";
        QTest::newRow("local port words") << true << "cbb_ctrlConnLocalPort" << "abc" << "输入值无效：本地端口";
        QTest::newRow("local ip") << true << "comboBox" << "1.2.3" << "本地IP“1.2.3”";
        QTest::newRow("tcp ip a number") << false << "cbb_ctrlConnIpAddr" << "19150" << "设备IP“19150”";
        QTest::newRow("tcp port 0") << false << "cbb_ctrlConnIpPort" << "0" << "输入值超出范围：设备端口";
    }
    void networkFieldsRefused()
    {
        QFETCH(bool, udp);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, box);
        SimPeer sim;  // a peer that would answer: only the field keeps the link closed
        QVERIFY(sim.start({"payload", "--transport", udp ? "udp" : "tcp", "--print"}));
        setNetwork(udp, sim.port());
        if (auto* edit = c().groupBox_18->findChild<QLineEdit*>(field))
            edit->setText(text);
        else if (auto* combo = c().groupBox_18->findChild<QComboBox*>(field))
            combo->setEditText(text);
        else
            QFAIL("no such field");
        clickNetwork();
        QVERIFY(waitBox());
        QVERIFY2(closer->texts.first().startsWith(box), qPrintable(closer->texts.first()));
        QCOMPARE(closer->texts.size(), 1);
        QVERIFY(!w->link().TcpConnecting());
        QCOMPARE(w->link().m_linkState, 0);
        QCOMPARE(c().pushButton_26->text(), QStringLiteral("连接"));
        QCOMPARE(statusRight(), QStringLiteral("控制连接关闭"));
    }

    // TCP link: open, a refused connect (a box says so), and a peer that closes is shown closed.
    void tcpLinkAndPeerClose()
    {
        const int refusing = FreeTcpPort();
        setNetwork(false, refusing);
        clickNetwork();
        QVERIFY(waitTcpOutcome());
        QCOMPARE(w->link().m_linkState, 0);
        QCOMPARE(c().pushButton_26->text(), QStringLiteral("连接"));
        QVERIFY(waitBox());
        QCOMPARE(closer->texts, QStringList{QStringLiteral("TCP连接127.0.0.1:%1失败!").arg(refusing)});
        closer->texts.clear();

        SimPeer sim;
        QVERIFY(sim.start({"payload", "--transport", "tcp", "--print"}));
        setNetwork(false, sim.port());
        QVERIFY(!c().cbb_ctrlConnLocalPort->isEnabled());
        QVERIFY(!c().comboBox->isEnabled());
        clickNetwork();
        QVERIFY(waitTcpOutcome());
        QCOMPARE(w->link().m_linkState, 3);
        QCOMPARE(c().pushButton_26->text(), QStringLiteral("断开"));
        QCOMPARE(statusRight(), QStringLiteral("TCP已连接"));
        // Everything the window had to do since the refused connect is done once a marker it
        // sends now comes back from the simulator: no other message came.
        QVERIFY(Fence(w.get(), sim));
        QVERIFY2(closer->texts.isEmpty(), qPrintable(closer->texts.join(' ')));

        clickSerial();
        QVERIFY(waitBox());
        QVERIFY(closer->texts.first().contains(QStringLiteral("请先关闭UDP连接")));
        closer->texts.clear();

        sim.command({{"cmd", "telemetry"}, {"count", 2}, {"fields", QJsonObject{{"cmd_feedback", 42}}}});
        QVERIFY(SimPeer::waitUntil([&] { return tap.telemetry.size() >= 2; }, 3000));
        QCOMPARE(int(w->m_podTelemetry[46]), 42);

        sim.command({{"cmd", "close"}});
        QVERIFY(SimPeer::waitUntil([&] { return w->link().m_linkState == 0; }, 5000));
        QVERIFY(waitBox());
        QVERIFY(closer->texts.first().contains(QStringLiteral("TCP连接已断开")));
        QCOMPARE(c().pushButton_26->text(), QStringLiteral("连接"));
        QCOMPARE(statusRight(), QStringLiteral("控制连接关闭"));
        QCOMPARE(w->link().m_ctrlHandle, -1);
        QCOMPARE(w->link().m_sendTimerId, -1);

        // and it opens again
        clickNetwork();
        QVERIFY(waitTcpOutcome());
        QCOMPARE(w->link().m_linkState, 3);
        clickNetwork();
        QCOMPARE(w->link().m_linkState, 0);
    }

    // One control link at a time, also while a TCP connect is under way: the serial toggle is
    // refused as for an open TCP link, and a UDP open (the first show's automatic connection
    // calls the same slot) does nothing, so no second port ever feeds the link's reassembly.
    void tcpConnectPendingIsTheLink()
    {
        SimPeer tcp;
        QVERIFY(tcp.start({"payload", "--transport", "tcp", "--hold-connects", "--print"}));
        SimPeer pty;
        QVERIFY(pty.start({"payload", "--transport", "pty", "--print"}));
        setSerialPort(pty.ptyPath());
        setNetwork(false, tcp.port());
        clickNetwork();
        QVERIFY(w->link().TcpConnecting());

        clickSerial();
        QVERIFY(waitBox());
        QVERIFY(closer->texts.first().contains(QStringLiteral("请先关闭UDP连接")));
        c().radioButton_13->setChecked(true);
        w->OnUdpConnect();
        QCOMPARE(w->link().m_linkState, 0);
        QVERIFY(w->link().TcpConnecting());

        // The payload never answers: the connect ends with its time-out, and no link is open.
        QVERIFY(SimPeer::waitUntil([&] { return !w->link().TcpConnecting() && c().pushButton_26->isEnabled(); }, 30000));
        QCOMPARE(w->link().m_linkState, 0);
        QCOMPARE(w->link().m_ctrlHandle, 0);
        QCOMPARE(c().pushButton_25->text(), QStringLiteral("连接"));
        QCOMPARE(c().pushButton_26->text(), QStringLiteral("连接"));
        // The refused serial toggle's box, then the time-out's.
        QVERIFY(SimPeer::waitUntil([&] { return closer->texts.size() >= 2; }, 5000));
        QCOMPARE(closer->texts.size(), 2);
        QCOMPARE(closer->texts.last(), QStringLiteral("TCP连接127.0.0.1:%1失败!").arg(tcp.port()));
        c().radioButton_14->setChecked(true);
    }

    // Open, close, open: the same timers as after a first open, and none left stale.
    void reopenKeepsOneTimer()
    {
        SimPeer sim;
        QVERIFY(sim.start({"payload", "--transport", "udp", "--print"}));
        QVERIFY(ChooseSendSingle(w.get(), false));
        setNetwork(true, sim.port());
        clickNetwork();
        const int first = w->link().m_sendTimerId;
        QVERIFY(first > 0);
        clickNetwork();
        QCOMPARE(w->link().m_sendTimerId, -1);
        clickNetwork();
        QVERIFY(w->link().m_sendTimerId > 0);
        QCOMPARE(w->link().m_navTimerId, -1);
        // The link's own timers: the one send timer at the send period, nothing stale beside it.
        QStringList timers;  // "id/interval"
        for (const auto& t : QAbstractEventDispatcher::instance()->registeredTimers(&w->link()))
            timers << QStringLiteral("%1/%2").arg(t.timerId).arg(t.interval);
        QCOMPARE(timers, QStringList{QStringLiteral("%1/40").arg(w->link().m_sendTimerId)});
        sim.clear();
        QVERIFY(sim.waitFrames(IsFixed, 3, 5000));
        clickNetwork();
        QVERIFY(ChooseSendSingle(w.get(), true));
    }

    // Decoded frames: drawn at once, or, for window 1 connected to the UDP-422 stream, queued
    // until the configured number of frames is there, when the pacing timer starts. The
    // stream-type combo alone routes nothing: the type the window was connected with does.
    void videoFrameRouting()
    {
        auto post = [this] {
            auto* rec = new DecodedFrameRecord;
            rec->target = w->ui.videoWin1;
            QVERIFY(PostMainWindowEvent(EVT_VIDEO_FRAME, rec, 0));
            QCoreApplication::sendPostedEvents(nullptr, EVT_VIDEO_FRAME);
        };
        c().cbb_stream_type->setCurrentIndex(2);
        post();  // window 1 is not connected: nothing waits
        QVERIFY(w->m_video[0].frameQueue().empty());
        QCOMPARE(w->m_video[0].m_paceTimerId, 0);

        JitterSettings js;
        js.startCount = 3;
        w->m_video[0].frameQueue().setSettings(js);
        w->m_video[0].playing = true;
        w->m_video[0].streamType = 2;
        post();
        post();
        QCOMPARE(int(w->m_video[0].frameQueue().size()), 2);
        QCOMPARE(w->m_video[0].m_paceTimerId, 0);
        post();
        QVERIFY(w->m_video[0].m_paceTimerId > 0);

        w->m_video[0].DrainFrameQueue();
        QVERIFY(w->m_video[0].frameQueue().empty());
        QCOMPARE(w->m_video[0].m_paceTimerId, 0);
        w->m_video[0].playing = false;
        w->m_video[0].streamType = -1;
        c().cbb_stream_type->setCurrentIndex(0);
    }

    // The cursor follows the window's edges on hover moves.
    // The resize cursor under the real pointer: a window manager runs, the window is not
    // maximized, the X server moves the pointer, and the cursor is the one the server shows.
    void hoverCursor()
    {
        RealPointer pointer;
        QString why;
        QVERIFY2(pointer.startWindowManager(&why), qPrintable(why));

        // The server's image of each cursor shape, taken over a probe window of that shape.
        QWidget probe;
        probe.setWindowFlags(Qt::FramelessWindowHint);
        probe.setGeometry(1650, 40, 160, 160);
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        const Qt::CursorShape shapes[] = {Qt::SizeHorCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor,
                                          Qt::SizeBDiagCursor, Qt::ArrowCursor};
        QHash<int, QByteArray> image;
        QByteArray last = RealPointer::cursorImage();
        for (Qt::CursorShape shape : shapes) {
            probe.setCursor(shape);
            QVERIFY(RealPointer::moveTo(probe.mapToGlobal(probe.rect().center())));
            QTRY_VERIFY_WITH_TIMEOUT(!RealPointer::cursorImage().isEmpty() && RealPointer::cursorImage() != last, 3000);
            image[shape] = last = RealPointer::cursorImage();
        }
        QCOMPARE(QSet<QByteArray>(image.begin(), image.end()).size(), 5);
        probe.hide();

        w->showNormal();
        w->setGeometry(120, 90, 1600, 900);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isMaximized() && w->geometry() == QRect(120, 90, 1600, 900), 5000);
        w->raise();
        w->activateWindow();
        // Floating panes shown by the earlier cases are windows of their own over the main
        // window's edges; this case is about the main window's own edges.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != w.get() && top->isVisible())
                top->hide();
        const QRect g = w->geometry();
        const QPoint inside = g.center();
        const struct { const char* name; QPoint p; Qt::CursorShape shape; } spots[] = {
            {"left, 1 px in", {g.left() + 1, g.center().y()}, Qt::SizeHorCursor},
            {"left, 4 px in", {g.left() + 4, g.top() + g.height() / 3}, Qt::SizeHorCursor},
            {"right, 1 px in", {g.right() - 1, g.center().y()}, Qt::SizeHorCursor},
            {"right, 4 px in", {g.right() - 4, g.top() + g.height() / 3}, Qt::SizeHorCursor},
            {"top, 1 px in", {g.center().x(), g.top() + 1}, Qt::SizeVerCursor},
            {"top, 4 px in", {g.center().x() + 50, g.top() + 4}, Qt::SizeVerCursor},
            {"bottom, 1 px in", {g.center().x(), g.bottom() - 1}, Qt::SizeVerCursor},
            {"bottom, 4 px in", {g.center().x() - 50, g.bottom() - 4}, Qt::SizeVerCursor},
            {"top-left", {g.left() + 2, g.top() + 2}, Qt::SizeFDiagCursor},
            {"bottom-right", {g.right() - 2, g.bottom() - 2}, Qt::SizeFDiagCursor},
            {"top-right", {g.right() - 2, g.top() + 2}, Qt::SizeBDiagCursor},
            {"bottom-left", {g.left() + 2, g.bottom() - 2}, Qt::SizeBDiagCursor},
        };
        for (const auto& s : spots) {
            QVERIFY(RealPointer::moveTo(inside));
            QTRY_VERIFY2_WITH_TIMEOUT(RealPointer::cursorImage() == image.value(int(Qt::ArrowCursor)),
                                      qPrintable(QStringLiteral("no arrow inside before ") + s.name), 3000);
            // The spot is on the window itself, not on one of its floating panes.
            const QPoint p = s.p;
            QVERIFY2(QApplication::widgetAt(p) && QApplication::widgetAt(p)->window() == w.get(), s.name);
            QVERIFY(RealPointer::moveTo(p));
            QTRY_VERIFY2_WITH_TIMEOUT(RealPointer::cursorImage() == image.value(int(s.shape)),
                                      qPrintable(QStringLiteral("%1: shape %2 shown").arg(s.name)
                                                     .arg(image.key(RealPointer::cursorImage(), -1))),
                                      3000);
        }
        QVERIFY(RealPointer::moveTo(inside));
        QTRY_VERIFY_WITH_TIMEOUT(RealPointer::cursorImage() == image.value(int(Qt::ArrowCursor)), 3000);
        pointer.stopWindowManager();
    }

    // Port and baud lists. The configured serial port is picked, also where it is a device the
    // system's list does not hold (the simulator's pseudo-terminal), once however often the list
    // is refreshed, and the toggle opens it; a configured port that is not there is not offered.
    void portLists()
    {
        QComboBox box;
        w->FillBaudRateCombo(&box);
        w->FillBaudRateCombo(&box);
        QCOMPARE(box.count(), 16);
        QCOMPARE(box.itemText(5), QStringLiteral("115200"));
        QCOMPARE(box.itemData(7).toInt(), 460800);

        SimPeer sim;
        QVERIFY(sim.start({"payload", "--transport", "pty", "--print"}));
        const QString configured = w->AppConfig()->serial_port;
        const QStringList system = systemPorts();
        w->AppConfig()->serial_port = QStringLiteral("vistrel-no-such-port");
        w->RefreshSerialPortList();
        QCOMPARE(listedPorts(), system);

        w->AppConfig()->serial_port = sim.ptyPath();
        c().cbb_ctrlSerialBaudRate->setCurrentIndex(5);
        for (int i = 0; i < 2; ++i) {
            w->RefreshSerialPortList();
            QCOMPARE(listedPorts(), QStringList(sim.ptyPath()) + system);
            QCOMPARE(c().cbb_ctrlSerialNo->currentText(), sim.ptyPath());
        }
        // and the toggle opens it
        clickSerial();
        QCOMPARE(w->link().m_linkState, 1);
        QVERIFY(Fence(w.get(), sim));
        clickSerial();
        QCOMPARE(w->link().m_linkState, 0);
        w->AppConfig()->serial_port = configured;
    }

    // A configured port that is not there leaves the system's last port picked (not none);
    // where the system lists no serial port (Qt lists only the serial devices the kernel shows,
    // which no test can add), the list is empty and nothing is picked.
    void portListsPickTheLastWhenConfiguredIsGone()
    {
        const QStringList system = systemPorts();
        const QString configured = w->AppConfig()->serial_port;
        w->AppConfig()->serial_port = QStringLiteral("vistrel-no-such-port");
        w->RefreshSerialPortList();
        QCOMPARE(listedPorts(), system);
        QCOMPARE(c().cbb_ctrlSerialNo->currentIndex(), system.size() - 1);
        QCOMPARE(c().cbb_ctrlSerialNo->currentText(), system.isEmpty() ? QString() : system.last());
        w->AppConfig()->serial_port = configured;
    }
};

QTEST_MAIN(TestLink)
#include "tst_linkui_link.moc"
