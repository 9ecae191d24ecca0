// Pull stream: UDP-422 records from the UDP-422 sender peer are cut as the station does and
// handed to the player through its pull callback.
#include "player_test_util.h"
#include "streamplayer.h"

#include <atomic>
#include <mutex>
#include <poll.h>

extern "C" {
#include <libavutil/frame.h>
}

using namespace ptest;

namespace {

// Receives UDP-422 datagrams and keeps the records' payload bytes for the pull.
struct Udp422Source {
    int fd = -1;
    QByteArray head;
    std::thread th;
    std::atomic<bool> quit{false};
    std::mutex m;
    std::vector<uint8_t> waiting;
    std::atomic<long> pulls{0};

    bool open(int port)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
            return false;
        th = std::thread([this] { loop(); });
        return true;
    }
    void loop()
    {
        std::vector<uint8_t> area;
        uint8_t buf[65536];
        while (!quit) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                continue;
            area.insert(area.end(), buf, buf + n);
            size_t pos = 0, hl = size_t(head.size());
            while (pos + 256 <= area.size()) {
                if (memcmp(area.data() + pos, head.constData(), hl) == 0) {
                    std::lock_guard<std::mutex> lk(m);
                    waiting.insert(waiting.end(), area.begin() + long(pos + hl), area.begin() + long(pos + 256));
                    pos += 256;
                } else {
                    ++pos;
                }
            }
            area.erase(area.begin(), area.begin() + long(pos));
        }
    }
    int pull(unsigned char* dst, int max)
    {
        ++pulls;
        std::lock_guard<std::mutex> lk(m);
        size_t k = std::min(waiting.size(), size_t(max));
        if (k == 0)
            return 0;
        memcpy(dst, waiting.data(), k);
        waiting.erase(waiting.begin(), waiting.begin() + long(k));
        return int(k);
    }
    ~Udp422Source()
    {
        quit = true;
        if (th.joinable())
            th.join();
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

class TestPlayerPull : public QObject {
    Q_OBJECT
    QString dir_;
    const int secs_ = 4;

private slots:
    void initTestCase()
    {
        QDir("run").removeRecursively();
        QVERIFY(QDir().mkpath("run"));
        dir_ = QDir::currentPath() + "/run";
        QVERIFY(make_stream("h264", dir_ + "/s.h264", secs_));
        QVERIFY(make_stream("h265", dir_ + "/s.h265", secs_));
        QVERIFY(make_stream("ts", dir_ + "/s.ts", secs_));
    }

    void pull_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("header_hex");
        QTest::newRow("h264, header \"0\"") << "s.h264" << "30";
        QTest::newRow("h265, two-byte header") << "s.h265" << "eb90";
        QTest::newRow("ts, no header") << "s.ts" << "";
    }

    void pull()
    {
        QFETCH(QString, name);
        QFETCH(QString, header_hex);
        QString path = dir_ + "/" + name;
        int port = free_port();
        Udp422Source src;
        src.head = QByteArray::fromHex(header_hex.toLatin1());
        QVERIFY(src.open(port));
        std::atomic<int> frames{0}, width{0}, late{0};
        std::atomic<bool> stopped{false};
        int h = play_stream([&](AVFrame* f, float, int) { width = f->width; ++frames; late += stopped; },
                            [&](unsigned char* d, int max) { late += stopped; return src.pull(d, max); },
                            DECODE_SOFTWARE);
        QVERIFY(h > 0);
        double kbps = QFileInfo(path).size() * 8.0 / secs_ / 1000.0;
        Peer sender;
        QVERIFY(sender.start("/usr/bin/python3", {peers_dir() + "/udp422_sender.py", path, QString::number(port),
                                                   "--header", header_hex, "--kbps", QString::number(kbps * 1.5)}));
        QVERIFY(sender.proc->waitForFinished(test_support::ScaledMs(20000)));
        QVERIFY2(wait_until([&] { return frames >= secs_ * 30 - 3; }, 30000), qPrintable(QString::number(frames)));
        QElapsedTimer t;
        t.start();
        stopPlay(h);
        QVERIFY2(t.elapsed() < kStopBoundMs, qPrintable(QString::number(t.elapsed())));
        stopped = true;
        long pulls = src.pulls;
        QTest::qWait(100);
        QCOMPARE(src.pulls.load(), pulls); // never pulled after stopPlay returned
        QCOMPARE(late.load(), 0);
        QCOMPARE(width.load(), 320);
        QVERIFY2(frames <= secs_ * 30, qPrintable(QString::number(frames)));
    }
};

QTEST_GUILESS_MAIN(TestPlayerPull)
#include "test_player_pull.moc"
