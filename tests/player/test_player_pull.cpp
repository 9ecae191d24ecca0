// Pull stream: UDP-422 records from the UDP-422 sender peer are cut as the station does and
// handed to the player through its pull callback.
#include "player_test_util.h"
#include "streamplayer.h"

#include <atomic>
#include <mutex>
#include <poll.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/intreadwrite.h>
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

// An elementary stream (Annex-B) with its parameter sets only before its first picture, as
// some cameras send it: the later ones are taken out of `path`.
bool keep_first_param_sets(const QString& path, bool h265)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray in = f.readAll();
    f.close();
    QByteArray out;
    bool picture_seen = false;
    for (int at = in.indexOf(QByteArray("\0\0\1", 3)); at >= 0;) {
        const int next = in.indexOf(QByteArray("\0\0\1", 3), at + 3);
        const int end = next < 0 ? in.size() : next;
        const int t = at + 3 < in.size() ? (h265 ? (uchar(in[at + 3]) >> 1) & 0x3f : uchar(in[at + 3]) & 0x1f) : -1;
        const bool ps = h265 ? (t >= 32 && t <= 34) : (t == 7 || t == 8);
        if (!ps || !picture_seen)
            out += in.mid(at, end - at);
        picture_seen = picture_seen || (h265 ? t <= 31 : (t == 1 || t == 5));
        at = next;
    }
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(out) == out.size();
}

// Key frames of an MP4 file, and those that carry every parameter set they need (VPS, SPS and
// PPS for H.265; SPS and PPS for H.264) in their own sample.
std::pair<int, int> key_frames_with_param_sets(const QString& path)
{
    AVFormatContext* fmt = nullptr;
    std::pair<int, int> n{0, 0};
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return n;
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const bool h265 = v >= 0 && fmt->streams[v]->codecpar->codec_id == AV_CODEC_ID_HEVC;
    AVPacket* pkt = av_packet_alloc();
    while (v >= 0 && pkt && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == v && (pkt->flags & AV_PKT_FLAG_KEY)) {
            unsigned have = 0;
            // Samples of 4-byte lengths, each followed by a NAL unit.
            for (int at = 0; at + 5 <= pkt->size;) {
                const int len = int(AV_RB32(pkt->data + at));
                const uint8_t h = pkt->data[at + 4];
                const int t = h265 ? (h >> 1) & 0x3f : h & 0x1f;
                if (h265 && t >= 32 && t <= 34)
                    have |= 1u << (t - 32);
                else if (!h265 && (t == 7 || t == 8))
                    have |= 1u << (t - 6);
                if (len <= 0)
                    break;
                at += 4 + len;
            }
            ++n.first;
            n.second += have == (h265 ? 7u : 6u);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return n;
}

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

    // The sender restarts with a new picture size, as a UDP-422 sender does after a camera's
    // setting changed, and its stream carries its parameter sets only before its first picture
    // (as some cameras send them): the recording goes on through the restart into a new file
    // whose header describes the new stream (the same codec, new parameter sets), and every key
    // frame in each file carries the parameter sets it needs (the latest ones), so that the
    // pictures decode at their size wherever a reader begins.
    void restart_new_size_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("h264") << "h264";
        QTest::newRow("h265") << "h265";
    }

    void restart_new_size()
    {
        QFETCH(QString, kind);
        const QString a = dir_ + "/restart_a." + kind, b = dir_ + "/restart_b." + kind;
        QVERIFY(make_stream(kind, a, 3, "320x240") && keep_first_param_sets(a, kind == "h265"));
        QVERIFY(make_stream(kind, b, 3, "640x360") && keep_first_param_sets(b, kind == "h265"));
        const int port = free_port();
        Udp422Source src;
        src.head = "0";
        QVERIFY(src.open(port));
        std::atomic<int> wide{0};
        int h = play_stream([&](AVFrame* f, float, int) { wide += f->width == 640; },
                            [&](unsigned char* d, int max) { return src.pull(d, max); }, DECODE_SOFTWARE);
        QVERIFY(h > 0);
        const QString file = dir_ + "/restart_" + kind + ".mp4";
        QFile::remove(file);
        QVERIFY(startRecd(file.toUtf8().constData(), h, 1));
        for (const QString& path : {a, b}) {
            const double kbps = QFileInfo(path).size() * 8.0 / 3 / 1000.0;
            Peer sender;
            QVERIFY(sender.start("/usr/bin/python3", {peers_dir() + "/udp422_sender.py", path, QString::number(port),
                                                       "--header", "30", "--kbps", QString::number(kbps * 1.5)}));
            QVERIFY(sender.proc->waitForFinished(test_support::ScaledMs(20000)));
        }
        // The new stream plays at its size (its last picture waits for a unit after it).
        QVERIFY2(wait_until([&] { return wide >= 3 * 30 - 2; }, 30000), qPrintable(QString::number(wide)));
        RecordStatus st;
        QVERIFY(GetRecdStatus(h, &st));
        QCOMPARE(stopRecd(h), 0);
        stopPlay(h);
        const QString next = dir_ + "/restart_" + kind + "_1.mp4";
        QStringList files;
        for (const std::string& f : st.files)
            files << QString::fromStdString(f);
        QCOMPARE(files, QStringList({file, next}));
        // Each file: its sample entry's size, and every picture, read from its start, at that size.
        struct {
            QString path;
            QByteArray size;
            int least; // pictures: the first stream's from the first key frame, all of the second's
        } want[] = {{file, "320,240", 2 * 30}, {next, "640,360", 3 * 30 - 3}};
        for (const auto& w : want) {
            const std::pair<int, int> keys = key_frames_with_param_sets(w.path);
            qInfo("%s: %d key frames, %d of them with their parameter sets", qPrintable(w.path), keys.first, keys.second);
            QVERIFY2(keys.first >= 2, qPrintable(QString("%1 key frames in %2").arg(keys.first).arg(w.path)));
            QCOMPARE(keys.second, keys.first);
            const Probe p = ffprobe(w.path);
            QCOMPARE(QByteArray::number(p.width) + "," + QByteArray::number(p.height), w.size);
            const QByteArray sizes = run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                     "frame=width,height", "-of", "csv=p=0", w.path});
            int at_size = 0, other = 0;
            for (const QByteArray& line : sizes.split('\n'))
                if (!line.trimmed().isEmpty())
                    ++(line.startsWith(w.size) ? at_size : other);
            QVERIFY2(other == 0 && at_size >= w.least,
                     qPrintable(QString("%1: %2 pictures at %3, %4 at another size").arg(w.path).arg(at_size)
                                    .arg(QString(w.size)).arg(other)));
        }
    }
};

QTEST_GUILESS_MAIN(TestPlayerPull)
#include "test_player_pull.moc"
