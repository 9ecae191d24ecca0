// The payload configuration and the firmware upgrade against the payload simulator over a real
// UDP link on loopback: the command-port library carries the frames, the control-link
// reassembler delivers the replies, and the program's upgrade exchange answers every status
// frame the simulated payload sends, block by block.
#include <QtTest>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <deque>
#include <mutex>

#include "../link/sim_process.h"
#include "cmdcontrol.h"
#include "firmware_upgrade.h"
#include "link_frames.h"
#include "link_reassembly.h"
#include "payload_config.h"

using namespace paycfg;

namespace {

// Shared between the command-port library's receive thread and the test thread: OnBytes feeds the
// reassembler, and the reassembler's onReply (installed in initTestCase) appends each reply as its
// id plus its body under the lock.
struct Inbox {
    std::mutex lock;
    std::deque<std::pair<uint16_t, Bytes>> replies;
    ControlLinkReassembler reassembler;
} g_inbox;

// Receive callback handed to initUdpPort; the third argument is not used here.
void OnBytes(const uint8_t* data, int len, int)
{
    // One library thread feeds the reassembler; the queue is shared with the test thread.
    g_inbox.reassembler.Feed(data, len);
}

} // namespace

// Exercises the payload protocol with the paycfg builders and parsers and the fwup exchange
// directly, with no dialog: send puts frames on the UDP port, next and replies take what the
// reassembler queued, and pump plays the station's side of an upgrade.
class PaycfgLinkTest : public QObject
{
    Q_OBJECT

    Sim* m_sim = nullptr;
    // Handle returned by initUdpPort; every send and close_port uses it.
    int m_port = -1;

    // A QVERIFY or QCOMPARE failing here returns only from this helper, but the failure is
    // recorded, so the calling test is still marked failed.
    void send(uint16_t id, const Bytes& body)
    {
        std::vector<uint8_t> frame;
        QVERIFY(BuildVarCommandFrame(id, body.data(), int(body.size()), &frame));
        QCOMPARE(send_cmd(frame.data(), int(frame.size()), m_port), int(frame.size()));
    }
    // Next reply, waiting up to timeoutMs; false when none came.
    bool next(std::pair<uint16_t, Bytes>* out, int timeoutMs = 3000)
    {
        QElapsedTimer t;
        t.start();
        // Polls every 2 ms and holds the lock only while popping. A timeoutMs of 0 or less returns
        // false without looking at the queue.
        while (t.elapsed() < timeoutMs) {
            {
                std::lock_guard<std::mutex> g(g_inbox.lock);
                if (!g_inbox.replies.empty()) {
                    *out = g_inbox.replies.front();
                    g_inbox.replies.pop_front();
                    return true;
                }
            }
            QThread::msleep(2);
        }
        return false;
    }
    // Stops at count replies or at the first 3 s of silence, so a shortfall shows up as a smaller
    // list; callers check its size before indexing.
    QList<Reply> replies(int count)
    {
        QList<Reply> out;
        std::pair<uint16_t, Bytes> r;
        while (out.size() < count && next(&r))
            out << ParseReply(r.first, r.second.data(), int(r.second.size()));
        return out;
    }

    // What one pump saw: every parsed state in arrival order, every problem reported, and whether
    // success was reached.
    struct Run {
        QList<int> states;          // every state reported, in order
        QList<fwup::Problem> problems;
        bool success = false;
    };
    // Answers status frames as the settings dialog does until success, or until the payload
    // stays silent for quietMs.
    Run pump(fwup::Upgrade& up, int quietMs = 1500)
    {
        // Replies other than upgrade status frames are skipped. A status frame that does not parse
        // adds a problem but no state. The loop ends on success or when quietMs passes with no
        // reply, which is how an aborted or refused upgrade ends.
        Run run;
        std::pair<uint16_t, Bytes> r;
        while (!run.success && next(&r, quietMs)) {
            if (r.first != FirmwareUpgradeStatus)
                continue;
            const fwup::Reaction re = up.OnStatus(r.second.data(), int(r.second.size()), 0);
            if (re.parsed)
                run.states << re.state;
            if (re.problem != fwup::kNoProblem)
                run.problems << re.problem;
            // Only a non-empty send is forwarded, so a reaction that asks for nothing puts no
            // frame on the link.
            if (!re.send.empty())
                send(CMD_FW_UPGRADE, re.send);
            // The success is acknowledged before the loop ends; upgradeWholeFile then expects the
            // upgrade inactive with its counter back to 0.
            if (re.success) {
                up.SuccessAcknowledged();
                run.success = true;
            }
        }
        return run;
    }

    // Random content, so the simulator's SHA-256 can only match if every block went over in order.
    // Returns an empty path if the file cannot be opened; the QFile destructor closes and flushes
    // it.
    QString writeFirmware(const QString& name, int size)
    {
        const QString path = QDir::current().filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        QByteArray data(size, 0);
        for (int i = 0; i < size; ++i)
            data[i] = char(QRandomGenerator::global()->bounded(256));
        f.write(data);
        return path;
    }

    fwup::Upgrade::StartResult start(fwup::Upgrade& up, QFile* file, const QString& path)
    {
        // Closing first lets the same QFile be reused for a second start, as upgradeFaults does
        // after a fault.
        file->close();
        file->setFileName(path);
        if (!file->open(QIODevice::ReadOnly))
            return fwup::Upgrade::FileTooLarge;
        // The reader captures the QFile pointer, so the file must outlive the upgrade. It returns
        // -1 once the file is closed or the seek fails, otherwise the number of bytes read.
        auto reader = [file](uint64_t offset, uint8_t* dst, int max) -> int {
            if (!file->isOpen() || !file->seek(qint64(offset)))
                return -1;
            return int(file->read(reinterpret_cast<char*>(dst), max));
        };
        Bytes step1;
        // toLatin1 turns characters outside Latin-1 into '?', so the name the payload sees can
        // differ from the path on disk.
        const QByteArray latin = path.toLatin1();
        const auto result = up.Start(0, latin.toStdString(), uint64_t(file->size()), reader, &step1);
        // Step 1 is sent only when the start succeeded; on any other result nothing goes out.
        if (result == fwup::Upgrade::Started)
            send(CMD_FW_UPGRADE, step1);
        return result;
    }

    // Lowercase hex, the same form as the simulator's sha256 field once converted to Latin-1.
    QByteArray sha256(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
    }

private slots:
    void initTestCase()
    {
        // Bytes 0 and 1 of a reassembled block are the id, low byte first: 01 30 gives 0x3001. The
        // rest is the body.
        g_inbox.reassembler.onReply = [](const uint8_t* block, int len) {
            std::lock_guard<std::mutex> g(g_inbox.lock);
            g_inbox.replies.emplace_back(uint16_t(block[0] | (block[1] << 8)), Bytes(block + 2, block + len));
        };
        m_sim = new Sim({"payload", "--transport", "udp"});
        QVERIFY(m_sim->ok());
        const QJsonObject ready = m_sim->WaitEvent("ready");
        const int simPort = ready.value("port").toInt();
        QVERIFY(simPort > 0);
        // Installed after onReply is set, so no reply can arrive before there is somewhere to
        // queue it. A local port of 0 leaves the choice to the library.
        m_port = initUdpPort("127.0.0.1", simPort, "127.0.0.1", 0, OnBytes);
        QVERIFY(m_port > 0);
    }
    void cleanupTestCase()
    {
        close_port(m_port);
        delete m_sim;
    }
    // Late frames from one test, such as status frames after a fault, would otherwise reach the
    // next test's next or pump.
    void init()
    {
        std::lock_guard<std::mutex> g(g_inbox.lock);
        g_inbox.replies.clear();
    }

    void queriesAndSettings()
    {
        // The device query yields three DeviceInfo replies indexed 1 to 3; the firmware query
        // yields five, the last of them index 5.
        send(CMD_QUERY, QueryBody(kQueryDevice));
        QList<Reply> r = replies(3);
        QCOMPARE(r.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(int(r[i].kind), int(Reply::DeviceInfo));
            QCOMPARE(r[i].index, i + 1);
            QVERIFY(!r[i].text.empty());
        }
        send(CMD_QUERY, QueryBody(kQueryFirmware));
        r = replies(5);
        QCOMPARE(r.size(), 5);
        QCOMPARE(r[4].index, 5);
        QCOMPARE(int(r[4].kind), int(Reply::FirmwareVersion));

        // What is set comes back in the answers to the queries.
        const uint8_t channels[10] = {SbusChannelByte(0, true), 2, 1, 3, 5, 4, 6, 9, 7, SbusChannelByte(15, false)};
        send(CMD_SBUS_CHANNELS, SbusChannelsBody(channels));
        send(CMD_QUERY, QueryBody(kQuerySbus));
        r = replies(1);
        QCOMPARE(r.size(), 1);
        QCOMPARE(int(r[0].kind), int(Reply::SbusChannels));
        QVERIFY(std::equal(channels, channels + 10, r[0].channels));

        OsdItems items;
        items.on[3] = true;   // miss distance on, all else hidden
        items.dms = true;
        // Sent with the save flag and read back without it, so the reply must equal the mask
        // computed with the flag off.
        const uint32_t mask = OsdItemMask(items, true);
        send(CMD_OSD, {3, uint8_t(mask), uint8_t(mask >> 8), uint8_t(mask >> 16)});
        send(CMD_OSD, {4, uint8_t(OsdColorLanguageValue(2, true)), 0, 0});
        send(CMD_QUERY, QueryBody(kQueryOsd));
        r = replies(2);
        QCOMPARE(r.size(), 2);
        QCOMPARE(int(r[0].kind), int(Reply::OsdMask));
        QCOMPARE(r[0].mask, OsdItemMask(items, false));
        QCOMPARE(int(r[1].kind), int(Reply::OsdColorLanguage));
        // Colour 2 with the second language gives 0x0A, the same value the dialog test reads back
        // into its combo boxes.
        QCOMPARE(int(r[1].value), 0x0A);

        Bytes passData;
        // A run of blanks only separates bytes, and a lone digit is one byte: "C" becomes 0x0C.
        QVERIFY(ParseHexBytes("AA  BB C", &passData, nullptr));
        send(CMD_PASS_THROUGH, PassThroughBody(ModuleByteForIndex(13), 7, passData));
        r = replies(1);
        QCOMPARE(r.size(), 1);
        // Module index 13 is sent and echoed back as module byte 20.
        QCOMPARE(r[0].moduleByte, 20);
        QCOMPARE(r[0].payloadNumber, 7);
        QVERIFY(r[0].data == (Bytes{0xAA, 0xBB, 0x0C}));
    }

    void upgradeWholeFile()
    {
        fwup::Upgrade up;
        QFile file;
        // 5000 bytes make 40 blocks: 39 × 128 = 4992, leaving 8 bytes for the last block.
        const QString path = writeFirmware("main_board.bin", 5000);   // 40 blocks, the last 8 bytes
        send(CMD_SYSTEM, RestartBody(kRestartMainBoardUpgrade));
        std::pair<uint16_t, Bytes> entered;
        QVERIFY(next(&entered));
        QCOMPARE(int(entered.first), int(FirmwareUpgradeStatus));
        // Entering upgrade mode gives a status frame whose second byte is the waiting state.
        QCOMPARE(int(entered.second.at(1)), int(fwup::kWaiting));

        QCOMPARE(start(up, &file, path), fwup::Upgrade::Started);
        const Run run = pump(up);
        QVERIFY2(run.success, qPrintable(QString("states seen: %1").arg(run.states.size())));
        QVERIFY(run.problems.isEmpty());
        QCOMPARE(run.states.mid(0, 4), (QList<int>{2, 4, 7, 8}));
        QCOMPARE(run.states.count(6), 40);
        QCOMPARE(run.states.mid(run.states.size() - 2), (QList<int>{9, 11}));
        QVERIFY(!up.Active());
        QCOMPARE(int(up.Counter()), 0);
        // The simulator reports the firmware it assembled; its size and hash prove the whole file
        // arrived in order.
        const QJsonObject fw = m_sim->WaitEvent("firmware");
        QCOMPARE(fw.value("size").toInt(), 5000);
        QCOMPARE(fw.value("sha256").toString().toLatin1(), sha256(path));
    }

    void upgradeNameRefused()
    {
        fwup::Upgrade up;
        QFile file;
        const QString path = writeFirmware("servo.img", 300);
        QCOMPARE(start(up, &file, path), fwup::Upgrade::Started);
        // A name the payload refuses draws a single state 1 and then silence, so pump ends after
        // 800 ms of quiet.
        const Run run = pump(up, 800);
        QCOMPARE(run.states, QList<int>{1});
        QVERIFY(!run.success);
    }

    // A payload that misbehaves at some block: the exchange reports it and sends nothing it
    // should not; after an abort a fresh start goes through.
    void upgradeFaults_data()
    {
        // Each row gives the simulator's fault kind, the block it strikes at, the one problem the
        // exchange must report, and the last state seen.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("problem");
        QTest::addColumn<int>("lastState");
        QTest::newRow("block beyond the count") << "badblock" << 2 << int(fwup::kBlockOutOfRange) << 6;
        QTest::newRow("short status") << "short" << 1 << int(fwup::kTooShort) << 8;
        QTest::newRow("block report short") << "shortblock" << 3 << int(fwup::kBlockReportShort) << 6;
        QTest::newRow("unknown state") << "unknown" << 0 << int(fwup::kUnknownState) << 20;
        QTest::newRow("abort") << "abort" << 3 << int(fwup::kNoProblem) << 13;
    }
    void upgradeFaults()
    {
        QFETCH(QString, fault);
        QFETCH(int, at);
        QFETCH(int, problem);
        QFETCH(int, lastState);
        m_sim->Send(QJsonObject{{"cmd", "upgrade_fault"}, {"fault", fault}, {"at", at}});
        // The config round trip returns only after the simulator has handled the fault command, so
        // the fault is in place before the upgrade starts.
        m_sim->Send(QJsonObject{{"cmd", "config"}});
        QVERIFY(!m_sim->WaitEvent("config").isEmpty());   // the fault is set before the start
        fwup::Upgrade up;
        QFile file;
        const QString path = writeFirmware("fault.bin", 1000);
        QCOMPARE(start(up, &file, path), fwup::Upgrade::Started);
        const Run run = pump(up, 800);
        QVERIFY(!run.success);
        // Exactly one problem is expected, and the abort row expects none.
        if (problem != fwup::kNoProblem)
            QCOMPARE(run.problems, QList<fwup::Problem>{fwup::Problem(problem)});
        else
            QVERIFY(run.problems.isEmpty());
        QVERIFY(!run.states.isEmpty());
        QCOMPARE(run.states.last(), lastState);

        // Starting again goes through to the end.
        QCOMPARE(start(up, &file, path), fwup::Upgrade::Started);
        const Run again = pump(up);
        QVERIFY(again.success);
        QCOMPARE(m_sim->WaitEvent("firmware").value("sha256").toString().toLatin1(), sha256(path));
    }
};

// Runs with a QCoreApplication, since this test needs an event loop but no widgets.
QTEST_GUILESS_MAIN(PaycfgLinkTest)
#include "tst_paycfg_link.moc"
