// The receive callbacks on real ports: frames from the simulator become posted QMyEvents with
// heap copies at the object set as the main window; with no main window nothing is posted.
#include "QMyEvent.h"
#include "app_hooks.h"
#include "cmdcontrol.h"
#include "ins_nav.h"
#include "link_frames.h"
#include "link_recv_callbacks.h"
#include "sim_process.h"

#include <QtTest>

#include <QJsonArray>
#include <QThread>

#include <cstring>
#include <thread>

using namespace wire;

namespace {

// Stands in for the main window: records each custom event and frees its block.
class FakeMainWindow : public QObject {
public:
    // One record per delivered custom event: its type, a copy of its data block, the event's
    // m_len, and whether delivery ran on the thread this object lives in.
    struct Got {
        int type;
        QByteArray block;
        int len;
        bool onGuiThread;
    };
    QList<Got> got;

    // Events below QEvent::User go to QObject as usual; custom ones are read as QMyEvent. The copy
    // is m_len bytes, except for the three record types, whose fixed record size is used instead
    // because their tests expect m_len to be 0.
    bool event(QEvent* e) override
    {
        if (e->type() < QEvent::User)
            return QObject::event(e);
        auto* my = static_cast<QMyEvent*>(e);
        int size = my->m_len;
        if (e->type() == EVT_POD_TELEMETRY) size = PodTelemetryRecord::kSize;
        if (e->type() == EVT_INS_RECORD) size = InsRecord::kSize;
        if (e->type() == EVT_CARRIER_NAV_RECORD) size = CarrierNavRecord::kSize;
        got.append({int(e->type()), QByteArray(static_cast<const char*>(my->m_data), size), my->m_len,
                    QThread::currentThread() == thread()});
        return true;  // the event frees its block
    }
    // One short tag per event, in arrival order. Telemetry gives its command feedback, so "T3". A
    // payload frame with id 16 and m_len 4 gives "R16:4". An INS record gives its first 16-bit
    // value. A carrier navigation record gives byte 21, which the navigation test expects to equal
    // the simulator's --sats value.
    QStringList Summary() const
    {
        QStringList s;
        for (const Got& g : got) {
            const auto* b = reinterpret_cast<const uint8_t*>(g.block.constData());
            if (g.type == EVT_POD_TELEMETRY) s << QString("T%1").arg(b[PodTelemetryRecord::kCmdFeedback]);
            else if (g.type == EVT_PAYLOAD_FRAME) s << QString("R%1:%2").arg(GetU16(b)).arg(g.len);
            else if (g.type == EVT_INS_RECORD) s << QString("I%1").arg(GetU16(b));
            else if (g.type == EVT_CARRIER_NAV_RECORD) s << QString("N%1").arg(b[21]);
        }
        return s;
    }
};

// Sets the main window for one scope and clears it to nullptr on exit, so a later test starts with
// no main window.
struct MainWindowScope {
    explicit MainWindowScope(QObject* w) { Set_Main_Window(w); }
    ~MainWindowScope() { Set_Main_Window(nullptr); }
};

// A stream item holding one telemetry record with cmd_feedback seq and fixed target coordinates,
// plus a fault for the simulator to inject when one is given.
QJsonObject Tele(int seq, const char* fault = nullptr)
{
    QJsonObject o{{"telemetry", QJsonObject{{"cmd_feedback", seq}, {"target_lon", 114.5}, {"target_lat", -30.25}}}};
    if (fault)
        o["fault"] = fault;
    return o;
}

} // namespace

class TestLinkRecv : public QObject {
    Q_OBJECT
private slots:
    void controlLinkPostsFrames_data();
    void controlLinkPostsFrames();
    void navigationInputsPostRecords();
    void nothingPostedWithoutMainWindow();
    void oversizeVarFrameLoggedThroughQt();
};

void TestLinkRecv::controlLinkPostsFrames_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("udp") << QString("udp");
    QTest::newRow("tcp") << QString("tcp");
    QTest::newRow("pty") << QString("pty");
}

void TestLinkRecv::controlLinkPostsFrames()
{
    QFETCH(QString, transport);
    FakeMainWindow w;
    MainWindowScope scope(&w);
    Sim sim({"payload", "--transport", transport, "--print"});
    const QJsonObject ready = sim.WaitEvent("ready");
    QVERIFY(!ready.isEmpty());
    int h;
    // UDP and TCP read the simulator's "port"; the pty case opens the device at "path" at 460800
    // baud.
    if (transport == "udp")
        h = initUdpPort("127.0.0.1", ready.value("port").toInt(), "", 0, Cmd_Recv_Callback);
    else if (transport == "tcp")
        h = initTcpPort("127.0.0.1", ready.value("port").toInt(), Cmd_Recv_Callback);
    else
        h = initComPort(ready.value("path").toString().toUtf8().constData(), 460800, Cmd_Recv_Callback);
    QVERIFY(h > 0);
    // Over TCP the simulator must report the connection before the first frame is sent.
    if (transport == "tcp")
        QVERIFY(!sim.WaitEvent("connected").isEmpty());
    const uint8_t hello[4] = {1, 2, 3, 4};
    std::vector<uint8_t> v;
    BuildVarCommandFrame(0x10, hello, 4, &v);
    send_cmd(v.data(), int(v.size()), h);  // lets the UDP simulator learn where to answer
    QCOMPARE(sim.WaitEvent("frame").value("code").toInt(), 0x10);

    const QString body60 = QString("3c").repeated(60);
    // Only five of these must come through as events. The raw frame with LEN 1, Tele(2) with a bad
    // check, and the noise are dropped, giving "T1", "R16:4", "T3", "R20:62", "T4".
    QJsonArray items{Tele(1), QJsonObject{{"reply", QJsonObject{{"id", 16}, {"body", "0102"}}}},
                     QJsonObject{{"raw", "fc2c550101" "00"}},  // LEN 1: no whole identifier
                     Tele(2, "badcheck"), Tele(3),
                     QJsonObject{{"reply", QJsonObject{{"id", 20}, {"body", body60}}}},
                     QJsonObject{{"noise", 9}}, Tele(4)};
    // Random chunking with a fixed seed splits frames across reads in a repeatable way, so the
    // callback has to rebuild frames that span reads.
    sim.Send({{"cmd", "stream"}, {"items", items}, {"chunks", "random"}, {"seed", 5}});
    QVERIFY(!sim.WaitEvent("sent").isEmpty());
    const QStringList want{"T1", "R16:4", "T3", "R20:62", "T4"};
    QTRY_COMPARE_WITH_TIMEOUT(w.Summary(), want, 5000);
    for (const auto& g : w.got) {
        QVERIFY(g.onGuiThread);
        if (g.type == EVT_POD_TELEMETRY) {
            // Telemetry posts carry m_len 0. The coordinates are scaled by 1e7 on the wire, so
            // 114.5 reads 1145000000 and -30.25 reads -302500000.
            QCOMPARE(g.len, 0);
            const auto* b = reinterpret_cast<const uint8_t*>(g.block.constData());
            QCOMPARE(GetI32(b + PodTelemetryRecord::kTargetLon), 1145000000);
            QCOMPARE(GetI32(b + PodTelemetryRecord::kTargetLat), -302500000);
        }
    }
    // got[3] is the reply with id 20. Its block is the 2-byte id followed by the 60-byte body,
    // which is why its m_len is 62.
    QCOMPARE(w.got[3].block.mid(2), QByteArray(60, '\x3c'));
    QCOMPARE(close_port(h), 0);
}

void TestLinkRecv::navigationInputsPostRecords()
{
    FakeMainWindow w;
    MainWindowScope scope(&w);
    // The navigation UDP port binds any free local port; the navudp simulator is then aimed at
    // that port.
    const int hUdp = initUdpPort("", 0, "", 0, OnInsUdpData);
    QVERIFY(hUdp > 0);
    Sim ins({"ins", "--rate", "200", "--count", "10", "--noise", "--week", "2000"});
    const QJsonObject ready = ins.WaitEvent("ready");
    const int hSer = initComPort(ready.value("path").toString().toUtf8().constData(), 115200, OnInsSerialData);
    QVERIFY(hSer > 0);
    Sim nav({"navudp", "--to", QString("127.0.0.1:%1").arg(cmdcontrol_local_port(hUdp)), "--rate", "200",
             "--count", "10", "--sats", "11", "--lon", "114.4231691"});
    // All 10 carrier navigation records must arrive, but only 5 of the INS records sent over
    // serial.
    QTRY_VERIFY_WITH_TIMEOUT(w.Summary().count("N11") == 10 && w.Summary().count("I2000") >= 5, 10000);
    for (const auto& g : w.got) {
        QCOMPARE(g.len, 0);
        const auto* b = reinterpret_cast<const uint8_t*>(g.block.constData());
        if (g.type == EVT_CARRIER_NAV_RECORD) {
            QCOMPARE(CarrierNavRecord::Read(b).longitude, 1144231691);
        } else {
            QCOMPARE(g.type, int(EVT_INS_RECORD));
            const InsDecoded d = DecodeInsRecordValues(b);
            QCOMPARE(int(d.nav.northSpeed), 360);  // 10 m/s
            QCOMPARE(int(d.nav.satellites), 16);
            QCOMPARE(int(d.nav.year), 18);
        }
    }
    QCOMPARE(close_port(hSer), 0);
    QCOMPARE(close_port(hUdp), 0);
}

// Posting rule: with no main window the callbacks post nothing and free their blocks (the leak
// checker of the sanitizer build would report a block that is kept).
void TestLinkRecv::nothingPostedWithoutMainWindow()
{
    FakeMainWindow w;
    uint8_t f[64];
    PodTelemetryRecord r;
    r.cmdFeedback = 9;
    BuildFixedTelemetryFrame(r, f);
    // Fifty callbacks from a non-GUI thread while no main window is set.
    std::thread t([&] {
        for (int i = 0; i < 50; ++i)
            Cmd_Recv_Callback(f, 64, 0);
    });
    t.join();
    // Flushes anything that was posted, so the empty check below cannot pass only because delivery
    // has not happened yet.
    QCoreApplication::sendPostedEvents();
    QVERIFY(w.got.isEmpty());
    // And with one, from a foreign thread, the events arrive in order on the GUI thread.
    MainWindowScope scope(&w);
    // One 64-byte frame split 30 + 34 across two calls; the single "T9" shows the callback joins
    // the pieces.
    std::thread t2([&] { Cmd_Recv_Callback(f, 30, 0); Cmd_Recv_Callback(f + 30, 34, 0); });
    t2.join();
    QTRY_COMPARE(w.Summary(), QStringList{"T9"});
    QVERIFY(w.got[0].onGuiThread);
}

void TestLinkRecv::oversizeVarFrameLoggedThroughQt()
{
    // Static because the handler lambda captures nothing, which lets it convert to the
    // QtMessageHandler function pointer.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        messages << m;
    });
    // Routes the link layer's log through Qt, so the refusal below reaches the handler installed
    // above.
    InstallLinkQtLog();
    std::vector<uint8_t> data(300, 0), v;
    QVERIFY(!BuildVarCommandFrame(0x3001, data.data(), 300, &v));
    qInstallMessageHandler(old);
    // The old handler and a null log function are restored before the checks, so a failing check
    // leaves no redirected logging behind.
    SetLinkLogFn(nullptr);
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].contains("refused"));
}

QTEST_GUILESS_MAIN(TestLinkRecv)
#include "tst_link_recv.moc"
