// The command-port library against the payload simulator over real UDP, TCP and
// pseudo-terminals, with the frame reassemblers on the library's threads.
#include "cmdcontrol.h"
#include "ins_nav.h"
#include "link_frames.h"
#include "link_reassembly.h"
#include "sim_process.h"
#include "test_ports.h"

#include <QtTest>

#include <cstring>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <arpa/inet.h>
#include <atomic>
#include <vector>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace wire;

namespace {

// ---- receive side: one collector per open port, found by handle ----
struct Collector {
    ControlLinkReassembler ctrl;
    InsSerialReassembler ins;
    NavUdpReassembler nav;
    char kind = 'C';
    std::mutex mutex;
    QStringList events;
    std::vector<PodTelemetryRecord> records;
    std::atomic<long> bytes{0};
    std::atomic<int> calls{0};
    std::atomic<int> oversize{0};
    std::atomic<bool> inCallback{false};
    std::atomic<int> concurrent{0};

    Collector()
    {
        ctrl.onTelemetry = [this](const uint8_t* r) {
            std::lock_guard<std::mutex> l(mutex);
            records.push_back(PodTelemetryRecord::Read(r));
            events << QString("T%1").arg(r[PodTelemetryRecord::kCmdFeedback]);
        };
        ctrl.onReply = [this](const uint8_t* b, int len) {
            std::lock_guard<std::mutex> l(mutex);
            events << QString("R%1").arg(GetU16(b));
            Q_UNUSED(len);
        };
        ins.onRecord = [this](const uint8_t* r) {
            std::lock_guard<std::mutex> l(mutex);
            events << QString("I%1").arg(GetU16(r));
        };
        nav.onRecord = [this](const uint8_t* r) {
            std::lock_guard<std::mutex> l(mutex);
            events << QString("N%1").arg(r[21]);
        };
    }
    QStringList Events()
    {
        std::lock_guard<std::mutex> l(mutex);
        return events;
    }
    int Count()
    {
        std::lock_guard<std::mutex> l(mutex);
        return events.size();
    }
};

std::mutex g_collectorsMutex;
std::map<int, Collector*> g_collectors;
std::atomic<int> g_lastClosed{0};
std::atomic<int> g_callbackAfterClose{0};
Collector* g_pending = nullptr;  // collector for the port being opened (handle not known yet)

void Recv(const uint8_t* data, int len, int handle)
{
    if (handle <= g_lastClosed.load())
        ++g_callbackAfterClose;
    Collector* c;
    {
        std::lock_guard<std::mutex> l(g_collectorsMutex);
        auto it = g_collectors.find(handle);
        c = it != g_collectors.end() ? it->second : g_pending;
    }
    if (!c)
        return;
    if (c->concurrent.fetch_add(1) != 0)
        ++g_callbackAfterClose;  // two calls at once for one port: as bad as a late one
    c->inCallback = true;
    if (len > CMDCONTROL_MAX_CHUNK)
        ++c->oversize;
    c->bytes += len;
    ++c->calls;
    if (c->kind == 'C') c->ctrl.Feed(data, len);
    else if (c->kind == 'I') c->ins.Feed(data, len);
    else c->nav.Feed(data, len);
    c->inCallback = false;
    c->concurrent.fetch_sub(1);
}

int Attach(int handle, Collector* c)
{
    std::lock_guard<std::mutex> l(g_collectorsMutex);
    if (handle > 0)
        g_collectors[handle] = c;
    return handle;
}

void Close(int handle)
{
    QCOMPARE(close_port(handle), 0);
    if (handle > g_lastClosed)
        g_lastClosed = handle;
    std::lock_guard<std::mutex> l(g_collectorsMutex);
    g_collectors.erase(handle);
}

int CountFds() { return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size()); }

// Opens a control link to the simulator on the given transport.
int OpenLink(const QString& transport, const QJsonObject& ready, Collector* c)
{
    {
        std::lock_guard<std::mutex> l(g_collectorsMutex);
        g_pending = c;
    }
    int h = -1;
    if (transport == "udp")
        h = initUdpPort("127.0.0.1", ready.value("port").toInt(), "127.0.0.1", 0, Recv);
    else if (transport == "tcp")
        h = initTcpPort("127.0.0.1", ready.value("port").toInt(), Recv);
    else
        h = initComPort(ready.value("path").toString().toUtf8().constData(), 115200, Recv);
    Attach(h, c);
    std::lock_guard<std::mutex> l(g_collectorsMutex);
    g_pending = nullptr;
    return h;
}

QJsonObject Tele(int seq, const char* fault = nullptr)
{
    QJsonObject o{{"telemetry", QJsonObject{{"cmd_feedback", seq}, {"servo_mode", 7}}}};
    if (fault)
        o["fault"] = fault;
    return o;
}

} // namespace

class TestCmdControl : public QObject {
    Q_OBJECT
private slots:
    void damagedStreams_data();
    void damagedStreams();
    void servoAnglesFollowCommands();
    void periodicTelemetryWithFaults_data();
    void periodicTelemetryWithFaults();
    void tcpPeerCloseNoticed();
    void udpReceiveOnlyAnswersLastSender();
    void severalPortsAtOnce();
    void failuresAndHandles();
    void tcpConnectTimesOut();
    void closeRaces_data();
    void closeRaces();
    void closeFromOwnCallback();
};

void TestCmdControl::damagedStreams_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("chunks");
    for (const char* t : {"udp", "tcp", "pty"})
        for (const char* c : {"whole", "random", "bytes", "oversize"})
            QTest::newRow(QByteArray(t) + "/" + c) << QString(t) << QString(c);
}

// Outbound frames are parsed and recorded by the simulator; a damaged inbound stream gives
// exactly its valid frames, in order.
void TestCmdControl::damagedStreams()
{
    QFETCH(QString, transport);
    QFETCH(QString, chunks);
    Sim sim({"payload", "--transport", transport, "--print"});
    QVERIFY(sim.ok());
    const QJsonObject ready = sim.WaitEvent("ready");
    QVERIFY(!ready.isEmpty());
    Collector c;
    const int h = OpenLink(transport, ready, &c);
    QVERIFY2(h > 0, "open failed");
    if (transport == "tcp")
        QVERIFY(!sim.WaitEvent("connected").isEmpty());

    // Outbound: one fixed frame with a servo-speed pair and the navigation record, one variable.
    FixedCommandFrame f;
    f.SetSpeedCommand(0x71, CMD_SERVO_SPEED, 300, -200);
    const uint8_t params[4] = {1, 2, 3, 4};  // every field of the frame set, for the parser
    std::memcpy(f.bytes + 3, params, 4);
    CarrierNavRecord nav;
    nav.longitude = 1144231691;
    nav.latitude = 304538046;
    nav.satellites = 7;
    f.SetNav(nav);
    f.Seal();
    QCOMPARE(send_cmd(f.bytes, 44, h), 44);
    std::vector<uint8_t> v;
    const uint8_t zero4[4] = {0, 0, 0, 0};
    QVERIFY(BuildVarCommandFrame(0x70, zero4, 4, &v));
    send_cmd(v.data(), int(v.size()), h);
    QJsonObject fixed = sim.WaitEvent("frame");
    QCOMPARE(fixed.value("kind").toString(), QString("fixed"));
    QCOMPARE(fixed.value("code").toInt(), 0x71);
    QCOMPARE(fixed.value("params").toArray(), QJsonArray({1, 2, 3, 4}));
    QCOMPARE(fixed.value("sub").toInt(), 0x70);
    QCOMPARE(fixed.value("a").toInt(), 300);
    QCOMPARE(fixed.value("b").toInt(), -200);
    QCOMPARE(fixed.value("nav").toObject().value("lon").toDouble(), 114.423172);  // float32 on the wire
    QCOMPARE(fixed.value("nav").toObject().value("satellites").toInt(), 7);
    QVERIFY(fixed.value("t").toDouble() > 1e9);
    QJsonObject var = sim.WaitEvent("frame");
    QCOMPARE(var.value("kind").toString(), QString("var"));
    QCOMPARE(var.value("code").toInt(), 0x70);
    QCOMPARE(var.value("data").toString(), QString("00000000"));

    // Inbound: a damaged stream.
    QJsonArray items{
        QJsonObject{{"noise", 7}}, Tele(1), Tele(90, "badcheck"), QJsonObject{{"reply", QJsonObject{{"id", 16}, {"body", "0102"}}}},
        QJsonObject{{"raw", "fc2c01"}}, Tele(2), Tele(91, "truncate"), Tele(3), Tele(92, "badend"),
        QJsonObject{{"raw", "fc2c550000"}}, QJsonObject{{"reply", QJsonObject{{"id", 20}, {"body", QString(120, '1')}}}},
        QJsonObject{{"reply", QJsonObject{{"id", 17}, {"body", "00112233445566778899"}}}, {"fault", "truncate"}},
        Tele(4), QJsonObject{{"noise", 30}}, Tele(5),
    };
    for (int i = 30; i < 50; ++i)  // enough bytes for several full 1024-byte reads
        items.append(Tele(i));
    QJsonObject stream{{"cmd", "stream"}, {"items", items}, {"chunks", chunks}, {"seed", 3}};
    if (transport == "udp" && chunks == "bytes")
        stream["gap_ms"] = 0.1;  // ~2000 one-byte datagrams: pace them like a serial line would
    sim.Send(stream);
    const QJsonObject sent = sim.WaitEvent("sent", 30000);
    QVERIFY(!sent.isEmpty());
    QStringList want;
    for (const auto& s : sent.value("valid").toArray())
        want << s.toString();
    QCOMPARE(want.size(), 27);
    // The stream's last frame is the fence: nothing is sent after it, and everything before it
    // has been parsed once it has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(c.Events().contains(want.last()), 10000);
    QCOMPARE(c.Events(), want);
    QCOMPARE(c.oversize.load(), 0);
    {
        std::lock_guard<std::mutex> l(c.mutex);
        QCOMPARE(c.records.front().servoMode, uint8_t(7));
        // Sent as float32 degrees, arrives as trunc(double(float) x 1e7).
        QCOMPARE(c.records.front().targetLon, int32_t(std::trunc(double(114.4231691f) * 1e7)));
    }
    Close(h);
    QCOMPARE(g_callbackAfterClose.load(), 0);
}

void TestCmdControl::servoAnglesFollowCommands()
{
    Sim sim({"payload", "--transport", "udp", "--rate", "50"});
    const QJsonObject ready = sim.WaitEvent("ready");
    Collector c;
    const int h = OpenLink("udp", ready, &c);
    QVERIFY(h > 0);
    FixedCommandFrame f;
    f.SetSpeedCommand(0, CMD_SERVO_SPEED, 2000, -1000);  // 20 deg/s right, 10 deg/s down
    f.Seal();
    send_cmd(f.bytes, 44, h);
    // The simulator turns at the commanded speeds from the moment it reads the frame: wait for
    // 5 degrees right and 2.5 down rather than for a fixed time, which a loaded machine stretches.
    int16_t az = 0, el = 0;
    size_t n = 0;
    const auto latest = [&] {
        std::lock_guard<std::mutex> l(c.mutex);
        n = c.records.size();
        if (n) {
            az = c.records.back().frameAzimuth;
            el = c.records.back().framePitch;
        }
        return n > 10 && az > 500 && el < -250;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(latest(), qPrintable(QString("%1 records, az %2 el %3").arg(n).arg(az).arg(el)), 10000);
    Close(h);
}

void TestCmdControl::periodicTelemetryWithFaults_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("tcp split+noise+badcheck") << QString("tcp") << QStringList{"split", "noise", "badcheck"};
    QTest::newRow("pty multi+noise+badend") << QString("pty") << QStringList{"multi", "noise", "badend"};
    QTest::newRow("tcp oversize+truncate") << QString("tcp") << QStringList{"oversize", "truncate"};
}

// The simulator's own fault injection on its periodic telemetry: every 5th frame is damaged,
// every other frame arrives, in order.
void TestCmdControl::periodicTelemetryWithFaults()
{
    QFETCH(QString, transport);
    QFETCH(QStringList, faults);
    QStringList args{"payload", "--transport", transport, "--rate", "0"};
    for (const QString& f : faults)
        args << "--fault" << f;
    Sim sim(args);
    const QJsonObject ready = sim.WaitEvent("ready");
    Collector c;
    const int h = OpenLink(transport, ready, &c);
    QVERIFY(h > 0);
    if (transport == "tcp")
        QVERIFY(!sim.WaitEvent("connected").isEmpty());
    sim.Send({{"cmd", "rate"}, {"hz", 250}});
    QTRY_VERIFY_WITH_TIMEOUT(c.Count() >= 60, 10000);
    sim.Send({{"cmd", "rate"}, {"hz", 0}});
    // The answer comes once the simulator has stopped: no frame is sent after it. Each frame
    // goes out as it is made, except where the faults batch them (an unsent tail is left): there
    // the last good frame sent is waited for, so that every frame sent is checked.
    QJsonObject stopped;
    do
        stopped = sim.WaitEvent("rate");  // the answer to 250 Hz comes first
    while (!stopped.isEmpty() && stopped.value("hz").toDouble() != 0);
    const int sent = stopped.value("sent").toInt();
    QVERIFY(sent >= 60);
    if (!faults.contains("multi") && !faults.contains("oversize")) {
        const QString lastGood = QString("T%1").arg((sent % 5 ? sent : sent - 1) & 0xFF);
        QTRY_VERIFY_WITH_TIMEOUT(c.Events().contains(lastGood), 10000);
    }
    const QStringList ev = c.Events();
    QVERIFY(ev.size() >= 60 && ev.size() < 200);
    int prev = -1;
    for (const QString& e : ev) {
        QVERIFY(e.startsWith('T'));
        const int seq = e.mid(1).toInt();
        QVERIFY2(seq % 5 != 0, qPrintable(e));  // damaged frames never arrive
        if (prev >= 0)
            for (int s = prev + 1; s < seq; ++s)
                QVERIFY2(s % 5 == 0, qPrintable(QString("lost %1").arg(s)));  // nothing else is lost
        prev = seq;
    }
    Close(h);
}

void TestCmdControl::tcpPeerCloseNoticed()
{
    Sim sim({"payload", "--transport", "tcp"});
    const QJsonObject ready = sim.WaitEvent("ready");
    Collector c;
    const int h = OpenLink("tcp", ready, &c);
    QVERIFY(h > 0);
    QVERIFY(!sim.WaitEvent("connected").isEmpty());
    QCOMPARE(cmdcontrol_port_alive(h), 1);
    sim.Send({{"cmd", "close"}});
    QTRY_COMPARE_WITH_TIMEOUT(cmdcontrol_port_alive(h), 0, 3000);
    const uint8_t b[1] = {1};
    QCOMPARE(send_cmd(b, 1, h), -1);
    Close(h);
    QCOMPARE(cmdcontrol_port_alive(h), 0);
}

void TestCmdControl::udpReceiveOnlyAnswersLastSender()
{
    Collector c;
    const int h = Attach(initUdpPort("", 0, "127.0.0.1", 0, Recv), &c);
    QVERIFY(h > 0);
    const int local = cmdcontrol_local_port(h);
    QVERIFY(local > 0);
    const uint8_t b[4] = {1, 2, 3, 4};
    QCOMPARE(send_cmd(b, 4, h), 4);  // nobody has sent yet: dropped quietly
    Sim sim({"payload", "--transport", "udp", "--print", "--station", QString("127.0.0.1:%1").arg(local)});
    QVERIFY(!sim.WaitEvent("ready").isEmpty());
    sim.Send({{"cmd", "reply"}, {"id", 19}, {"body", "aa"}});
    QTRY_COMPARE_WITH_TIMEOUT(c.Events(), QStringList{"R19"}, 5000);
    std::vector<uint8_t> v;
    BuildVarCommandFrame(0x3001, b, 4, &v);
    send_cmd(v.data(), int(v.size()), h);
    const QJsonObject fr = sim.WaitEvent("frame");
    QCOMPARE(fr.value("code").toInt(), 0x3001);
    QCOMPARE(fr.value("data").toString(), QString("01020304"));
    Close(h);
}

// Control link, navigation serial port and navigation UDP input open together.
void TestCmdControl::severalPortsAtOnce()
{
    Collector ctrl, ins, nav;
    ins.kind = 'I';
    nav.kind = 'N';
    const int hNav = Attach(initUdpPort("", 0, "", 0, Recv), &nav);
    QVERIFY(hNav > 0);
    Sim payload({"payload", "--transport", "udp", "--rate", "100"});
    Sim insSim({"ins", "--rate", "100", "--count", "30", "--noise", "--week", "2000"});
    const QJsonObject insReady = insSim.WaitEvent("ready");
    const int hIns = OpenLink("pty", insReady, &ins);
    QVERIFY(hIns > 0);
    const QJsonObject pReady = payload.WaitEvent("ready");
    const int hCtrl = OpenLink("udp", pReady, &ctrl);
    QVERIFY(hCtrl > 0);
    const uint8_t hello[4] = {0, 0, 0, 0};
    std::vector<uint8_t> v;
    BuildVarCommandFrame(0x70, hello, 4, &v);
    send_cmd(v.data(), int(v.size()), hCtrl);  // the simulator answers the last sender
    Sim navSim({"navudp", "--to", QString("127.0.0.1:%1").arg(cmdcontrol_local_port(hNav)), "--rate", "100",
                "--count", "20", "--sats", "12"});
    QVERIFY(!navSim.WaitEvent("ready").isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(nav.Count() == 20 && ins.Count() >= 20 && ctrl.Count() > 20, 10000);
    QCOMPARE(nav.Events(), QStringList(QVector<QString>(20, "N12").toList()));
    for (const QString& e : ins.Events())
        QCOMPARE(e, QString("I2000"));
    Close(hCtrl);
    Close(hIns);
    Close(hNav);
}

void TestCmdControl::failuresAndHandles()
{
    QVERIFY(initComPort("ttyVistrelNoSuchPort", 115200, Recv) < 0);
    QVERIFY(initComPort("/nonexistent/tty", 9600, Recv) < 0);
    QVERIFY(initComPort("", 9600, Recv) < 0);
    QVERIFY(initUdpPort("127.0.0.1", 5000, "1.2.3", 0, Recv) < 0);
    QVERIFY(initUdpPort("not an address", 5000, "", 0, Recv) < 0);
    QCOMPARE(initTcpPort("", 5000, Recv), 0);
    QCOMPARE(initTcpPort("127.0.0.1", 0, Recv), 0);

    // A refused connection fails at once: nobody listens on a port of the tests' own.
    const int freePort = test_support::ReservePort();
    QVERIFY(freePort > 0);
    // At once: not after the 3 s connect time-out (a loaded machine only adds to either).
    QElapsedTimer t;
    t.start();
    QCOMPARE(initTcpPort("127.0.0.1", freePort, Recv), 0);
    QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));

    // A UDP port already bound elsewhere fails.
    const int h1 = initUdpPort("", 0, "127.0.0.1", 0, Recv);
    QVERIFY(h1 >= 1);
    QVERIFY(initUdpPort("", 0, "127.0.0.1", cmdcontrol_local_port(h1), Recv) < 0);
    const int h2 = initUdpPort("", 0, "127.0.0.1", 0, Recv);
    QVERIFY(h2 > h1);  // handles only grow
    Close(h1);
    Close(h2);
    const uint8_t b[1] = {0};
    for (int bad : {-1, 0, h1, h2, h2 + 1000}) {
        QCOMPARE(send_cmd(b, 1, bad), -1);
        QCOMPARE(close_port(bad), -1);
    }
    const int h3 = initUdpPort("", 0, "127.0.0.1", 0, Recv);
    QVERIFY(h3 > h2);  // never reused
    Close(h3);

    // Serial: exclusive, raw 8N1, the rates offered; bad rates are refused.
    int master = -1, slave = -1;
    char name[128];
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    QVERIFY(initComPort(name, 1234, Recv) < 0);
    for (int baud : {2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800}) {
        const int h = initComPort(name, baud, Recv);
        QVERIFY2(h > 0, qPrintable(QString::number(baud)));
        int excl = 0;
        QCOMPARE(::ioctl(slave, TIOCGEXCL, &excl), 0);
        QCOMPARE(excl, 1);
        termios tio{};
        QCOMPARE(::tcgetattr(slave, &tio), 0);
        QCOMPARE(int(tio.c_cflag & CSIZE), int(CS8));
        QCOMPARE(int(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS)), 0);
        QCOMPARE(int(tio.c_lflag & (ICANON | ECHO)), 0);
        Close(h);
    }
    ::close(master);
    ::close(slave);
}

// A listener whose backlog is full drops new SYNs: the connect must give up after ~3 s.
// A payload that leaves the connection request unanswered (the simulator's listening socket
// drops every request): the connect waits its 3 s, load only lengthens that, then gives up by
// itself, where the kernel alone would keep retrying the handshake for over a minute. Nothing
// of the attempt is left open.
void TestCmdControl::tcpConnectTimesOut()
{
    Sim sim({"payload", "--transport", "tcp", "--hold-connects"});
    QVERIFY(sim.ok());
    const QJsonObject ready = sim.WaitEvent("ready");
    QVERIFY(!ready.isEmpty());
    const int fds = CountFds();
    const int objects = cmdcontrol_port_objects();
    QElapsedTimer t;
    t.start();
    const int h = initTcpPort("127.0.0.1", ready.value("port").toInt(), Recv);
    const qint64 ms = t.elapsed();
    if (h != 0)
        Close(h);
    QCOMPARE(h, 0);
    QVERIFY2(ms >= 2500 && ms < 20000, qPrintable(QString::number(ms)));
    QCOMPARE(CountFds(), fds);
    QCOMPARE(cmdcontrol_port_objects(), objects);
    // The payload never took a connection.
    sim.Send({{"cmd", "hold_connects"}, {"on", false}});
    QVERIFY(!sim.WaitEvent("hold_connects").isEmpty());
    for (const QJsonObject& o : sim.seen)
        QVERIFY(o.value("event").toString() != QLatin1String("connected"));
}

void TestCmdControl::closeRaces_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("udp") << QString("udp");
    QTest::newRow("tcp") << QString("tcp");
    QTest::newRow("pty") << QString("pty");
}

// Open, stream, close 200 times while data flows: no callback after close_port returns, no two
// callbacks at once, no descriptor left behind.
void TestCmdControl::closeRaces()
{
    QFETCH(QString, transport);
    // UDP: the simulator sends to a fixed station port that each round binds again.
    int stationPort = 0;
    {
        const int probe = initUdpPort("", 0, "127.0.0.1", 0, Recv);
        stationPort = cmdcontrol_local_port(probe);
        Close(probe);
    }
    QStringList args{"payload", "--transport", transport, "--rate", "1000", "--fault", "multi"};
    if (transport == "udp")
        args << "--station" << QString("127.0.0.1:%1").arg(stationPort);
    Sim sim(args);
    const QJsonObject ready = sim.WaitEvent("ready");
    QVERIFY(!ready.isEmpty());
    const int fdsBefore = CountFds();
    int withData = 0;
    for (int round = 0; round < 200; ++round) {
        Collector c;
        int h;
        if (transport == "udp") {
            {
                std::lock_guard<std::mutex> l(g_collectorsMutex);
                g_pending = &c;
            }
            h = Attach(initUdpPort("127.0.0.1", ready.value("port").toInt(), "127.0.0.1", stationPort, Recv), &c);
            std::lock_guard<std::mutex> l(g_collectorsMutex);
            g_pending = nullptr;
        } else {
            h = OpenLink(transport, ready, &c);
        }
        QVERIFY2(h > 0, qPrintable(QString("round %1").arg(round)));
        const uint8_t ping[4] = {0, 0, 0, 0};
        std::vector<uint8_t> v;
        BuildVarCommandFrame(0x70, ping, 4, &v);
        send_cmd(v.data(), int(v.size()), h);
        QElapsedTimer t;
        t.start();
        while (c.calls.load() == 0 && t.elapsed() < 200)
            QThread::usleep(200);
        if (c.calls.load() > 0)
            ++withData;
        QThread::usleep(static_cast<unsigned long>((round % 7) * 300));  // close at varying points
        Close(h);
        QVERIFY(!c.inCallback.load());
        const int callsAtClose = c.calls.load();
        QThread::usleep(500);
        QCOMPARE(c.calls.load(), callsAtClose);
    }
    QCOMPARE(g_callbackAfterClose.load(), 0);
    QVERIFY2(withData > 100, qPrintable(QString::number(withData)));
    QCOMPARE(CountFds(), fdsBefore);
}

namespace {
std::atomic<int> g_selfCloseCalls{0};
std::atomic<int> g_selfCloseResult{-2};
void SelfClose(const uint8_t*, int, int handle)
{
    g_selfCloseCalls.fetch_add(1);
    g_selfCloseResult.store(close_port(handle));
}
} // namespace

// A callback that closes its own port (which callers must not do) is safe: the call returns,
// the rest of the received bytes is not delivered, and the port is freed by its own thread
// once that thread is out of the callback (under ASan a use after free would end the test).
void TestCmdControl::closeFromOwnCallback()
{
    const int rx = initUdpPort("", 0, "127.0.0.1", 0, SelfClose);
    QVERIFY(rx >= 1);
    const int tx = initUdpPort("127.0.0.1", cmdcontrol_local_port(rx), "127.0.0.1", 0, Recv);
    QVERIFY(tx >= 1);
    const int objects = cmdcontrol_port_objects();
    // One datagram larger than a chunk: the callback would see it in two pieces.
    std::vector<uint8_t> big(CMDCONTROL_MAX_CHUNK + 500, 0x5A);
    QCOMPARE(send_cmd(big.data(), int(big.size()), tx), int(big.size()));
    QTRY_COMPARE_WITH_TIMEOUT(g_selfCloseResult.load(), 0, 5000);
    // Fence: the receiving port's object is gone, so its thread has ended.
    QTRY_COMPARE_WITH_TIMEOUT(cmdcontrol_port_objects(), objects - 1, 5000);
    QCOMPARE(g_selfCloseCalls.load(), 1);
    QCOMPARE(cmdcontrol_port_alive(rx), 0);
    QCOMPARE(send_cmd(big.data(), 1, rx), -1);
    QCOMPARE(close_port(rx), -1);
    Close(tx);
    QCOMPARE(cmdcontrol_port_objects(), objects - 2);
}

QTEST_GUILESS_MAIN(TestCmdControl)
#include "tst_cmdcontrol.moc"
