// Helpers shared by the player tests: free loopback ports, peers, ffprobe, descriptor counts.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTest>

#include "streamplayer.h"
#include "test_ports.h"
#include "test_support.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace ptest {

// stopPlay waits for the player's threads, never for the network (a stop that waited for a
// silent or frozen peer would take the 5 s read time-out): a stop that took this long hung on
// something. How fast it usually is (tens of ms) is a figure, printed by the UDP cycles test; on
// a loaded machine with sanitizers a stop takes several times that.
constexpr int kStopBoundMs = 2500;

inline QString peers_dir()
{
    QString d = qEnvironmentVariable("VISTREL_PEERS_DIR");
    return d.isEmpty() ? QStringLiteral(VISTREL_TEST_PEERS_DIR) : d;
}

// A folder of the test's own under its working folder, emptied: its absolute path.
inline QString fresh_dir(const QString& name)
{
    QDir(name).removeRecursively();
    QDir().mkpath(name);
    return QDir::currentPath() + "/" + name;
}

// What tests/peers/packet_check.py said: its JSON and whether it passed (exit 0).
struct Verdict {
    bool pass = false;
    QJsonObject json;
    QString text;
};

// Runs tests/peers/packet_check.py with `args`.
inline Verdict packet_check(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start("python3", QStringList{peers_dir() + "/packet_check.py"} + args);
    Verdict v;
    if (!p.waitForFinished(test_support::ScaledMs(120000))) {
        v.text = "packet_check.py did not end";
        return v;
    }
    const QByteArray out = p.readAllStandardOutput();
    v.json = QJsonDocument::fromJson(out).object();
    v.text = QString::fromUtf8(out).trimmed();
    v.pass = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && !v.json.isEmpty();
    return v;
}

// A loopback port free for both UDP and TCP, kept from every other test while this one runs.
inline int free_port()
{
    return test_support::ReservePort();
}

// Live players that record what they play, one per video window, each into a file of its own
// (prefix + "_N.mp4", N from 1): UDP players each on a port of its own, or players of one RTSP
// stream (over TCP, as the station opens a camera's).
struct RecordingPlayers {
    std::vector<int> handles;
    QStringList files, ports; // ports: the UDP players'
    // on_frame(w): the frame callback of window w (from 0); rtsp_url: the stream every window
    // plays, none for UDP; record_now: the recordings start with the players (else record()
    // starts them). False when a player or its file does not start.
    bool start(int windows, const QString& prefix, const std::function<FrameCallback(int)>& on_frame,
               const QString& rtsp_url = {}, bool record_now = true)
    {
        for (int w = 0; w < windows; ++w) {
            const int port = rtsp_url.isEmpty() ? free_port() : 0;
            const int h = rtsp_url.isEmpty()
                              ? startPlay("127.0.0.1", port, on_frame(w), {}, "", false, "", {}, DECODE_SOFTWARE)
                              : startPlay(rtsp_url.toLatin1().constData(), 0, on_frame(w), {}, "", true,
                                          "rtsp_transport=tcp", {}, DECODE_SOFTWARE);
            if (h <= 0)
                return false;
            handles.push_back(h);
            files << prefix + QString("_%1.mp4").arg(w + 1);
            if (port)
                ports << QString::number(port);
        }
        return !record_now || record();
    }
    // Every window starts recording into its file.
    bool record()
    {
        for (size_t w = 0; w < handles.size(); ++w)
            if (!startRecd(files[int(w)].toUtf8().constData(), handles[w], 1))
                return false;
        return true;
    }
};

inline int fd_count()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// Waits for cond(); `ms` is the bound on a quiet machine (scaled: test_support::ScaledMs).
inline bool wait_until(const std::function<bool()>& cond, int ms)
{
    const qint64 bound = test_support::ScaledMs(ms);
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > bound)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A peer process, killed when the object goes.
struct Peer {
    std::unique_ptr<QProcess> proc{new QProcess};
    ~Peer() { stop(); }
    bool start(const QString& program, const QStringList& args, const QByteArray& ready = {})
    {
        proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc->start(program, args);
        if (!proc->waitForStarted(test_support::ScaledMs(5000)))
            return false;
        if (ready.isEmpty())
            return true;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // A peer's first start on a fresh machine may build caches first (GStreamer scans its
        // plugins into a new registry), which takes a while on a loaded machine.
        while (t.elapsed() < 60000) {
            proc->waitForReadyRead(100);
            out += proc->readAllStandardOutput();
            if (out.contains(ready))
                return true;
            if (proc->state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }
    void stop()
    {
        if (proc && proc->state() != QProcess::NotRunning) {
            proc->kill();
            proc->waitForFinished(test_support::ScaledMs(3000));
        }
    }
};

// Runs a program to its end; its stdout, or an empty array on failure.
inline QByteArray run(const QString& program, const QStringList& args, int ms = 60000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(ms) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// Writes a test stream file (KIND h264 | h265 | ts | ts265) of `secs` seconds.
inline bool make_stream(const QString& kind, const QString& path, int secs, const QString& size = "320x240")
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start("bash", {peers_dir() + "/stream_sender.sh", "make", kind, path, QString::number(secs), size});
    return p.waitForFinished(test_support::ScaledMs(120000)) && p.exitCode() == 0 && QFileInfo(path).size() > 0;
}

struct Probe {
    QString vcodec, acodec;
    int width = 0, height = 0;
    double duration = -1;
    int frames = -1;
};

inline Probe ffprobe(const QString& path, bool count_frames = false)
{
    QStringList args{"-v", "error", "-print_format", "json", "-show_streams", "-show_format"};
    if (count_frames)
        args << "-count_frames";
    args << path;
    Probe p;
    // Decoding errors are expected while frames are counted in a raw recording (it starts where the
    // stream was, before its first key frame), and they would bury a failing check's message: what
    // ffprobe says goes to the log only when it finds no video in the file.
    QProcess proc;
    proc.start("ffprobe", args);
    const bool ran = proc.waitForFinished(test_support::ScaledMs(60000)) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
    const QByteArray out = ran ? proc.readAllStandardOutput() : QByteArray();
    const QByteArray said = proc.readAllStandardError();
    QJsonObject o = QJsonDocument::fromJson(out).object();
    for (const auto& sv : o.value("streams").toArray()) {
        QJsonObject s = sv.toObject();
        if (s.value("codec_type").toString() == "video" && p.vcodec.isEmpty()) {
            p.vcodec = s.value("codec_name").toString();
            p.width = s.value("width").toInt();
            p.height = s.value("height").toInt();
            if (count_frames)
                p.frames = s.value("nb_read_frames").toString().toInt();
        } else if (s.value("codec_type").toString() == "audio" && p.acodec.isEmpty()) {
            p.acodec = s.value("codec_name").toString();
        }
    }
    p.duration = o.value("format").toObject().value("duration").toString("-1").toDouble();
    if (p.vcodec.isEmpty()) {
        const QList<QByteArray> lines = said.split('\n');
        qWarning("ffprobe %s: no video stream (%s); it said %d lines, the first: %s", qPrintable(path),
                 ran ? "exit 0" : "failed", int(lines.size()), lines.mid(0, 8).join(" | ").constData());
    }
    return p;
}

// Checks an SEI unit as the station's metadata reader does: start code, type 5, size 97,
// checksum over the unescaped bytes, 00 80 after it.
inline bool valid_sei_record(const uint8_t* d, int len, int codec)
{
    std::vector<uint8_t> b;
    b.reserve(size_t(len));
    for (int i = 0; i < len; ++i) {
        if (b.size() >= 2 && b[b.size() - 1] == 0 && b[b.size() - 2] == 0 && d[i] == 3 && i + 1 < len)
            continue;
        b.push_back(d[i]);
    }
    size_t h = codec == 1 ? 6 : 5;
    static const uint8_t p264[] = {0, 0, 0, 1, 6};
    static const uint8_t p265[] = {0, 0, 0, 1, 0x4e, 1};
    if (b.size() < h + 2 + 97 + 3 || memcmp(b.data(), codec == 1 ? p265 : p264, h) != 0)
        return false;
    if (b[h] != 5 || b[h + 1] != 97)
        return false;
    unsigned sum = 0;
    for (size_t i = 0; i < h + 2 + 96; ++i)
        sum += b[i];
    return uint8_t(sum) == b[h + 2 + 96] && b[h + 99] == 0 && b[h + 100] == 0x80;
}

// A small file system for write failures: a tmpfs of 3 MB mounted at `dir` (as root; CI runs
// as root) with `free_kb` left free by a filler file, so that a recording fills it within
// seconds. Where mounting is not allowed, this process's file size limit takes its place
// (RLIMIT_FSIZE: a write past free_kb into any file fails with "File too large"). error() is
// the system's text the failing write gives. Unmounted (or the limit restored) when it goes.
struct SmallDisk {
    QString dir;
    bool mounted = false;
    bool limited = false;
    rlimit saved{};
    ~SmallDisk() { release(); }
    bool setup(const QString& at, int free_kb)
    {
        dir = at;
        if (!QDir().mkpath(dir))
            return false;
        const QByteArray d = QFile::encodeName(dir);
        if (::mount("tmpfs", d.constData(), "tmpfs", 0, "size=3m") == 0) {
            mounted = true;
            // The filler takes all but free_kb.
            QFile f(dir + "/filler");
            if (!f.open(QIODevice::WriteOnly))
                return false;
            const QByteArray block(4096, 'x');
            const qint64 want = 3 * 1024 * 1024 - qint64(free_kb) * 1024;
            for (qint64 n = 0; n + block.size() <= want; n += block.size())
                if (f.write(block) != block.size())
                    return false;
            f.close();
            return true;
        }
        qWarning("tmpfs cannot be mounted here (%s): a file size limit stands in for a full disk",
                 strerror(errno));
        ::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
            return false;
        rlimit l = saved;
        l.rlim_cur = rlim_t(free_kb) * 1024;
        limited = setrlimit(RLIMIT_FSIZE, &l) == 0;
        return limited;
    }
    // Nothing more fits: the filler takes the rest (or the limit drops to 0).
    void fill_up()
    {
        if (mounted) {
            QFile f(dir + "/filler2");
            if (f.open(QIODevice::WriteOnly)) {
                const QByteArray block(4096, 'x');
                while (f.write(block) == block.size() && f.flush()) {
                }
            }
        } else if (limited) {
            rlimit l = saved;
            l.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &l);
        }
    }
    QString error() const { return QString::fromLocal8Bit(strerror(mounted ? ENOSPC : EFBIG)); }
    void release()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
        if (limited)
            setrlimit(RLIMIT_FSIZE, &saved);
        mounted = limited = false;
    }
};

// The size of the MP4 box at `at` of `b` (its 32-bit size, or the 64-bit one that follows the
// type where the 32-bit size is 1).
inline quint64 mp4_box_size(const QByteArray& b, qint64 at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    quint64 size = quint64(p[0]) << 24 | quint64(p[1]) << 16 | quint64(p[2]) << 8 | p[3];
    if (size == 1 && at + 16 <= b.size()) {
        size = 0;
        for (int i = 8; i < 16; ++i)
            size = size << 8 | p[i];
    }
    return size;
}

// A fragmented MP4 file that ends cleanly: its top-level boxes fill the file exactly (a file
// cut inside a fragment has a last box longer than what is left).
inline bool mp4_boxes_whole(const QString& path, QString* why = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (why)
            *why = "cannot open";
        return false;
    }
    const QByteArray b = f.readAll();
    qint64 at = 0;
    int boxes = 0;
    while (at + 8 <= b.size()) {
        const quint64 size = mp4_box_size(b, at);
        if (size < 8 || at + qint64(size) > b.size()) {
            if (why)
                *why = QString("box %1 '%2' of %3 bytes at %4 runs past the end (%5 bytes)")
                           .arg(boxes).arg(QString::fromLatin1(b.mid(at + 4, 4))).arg(size).arg(at).arg(b.size());
            return false;
        }
        at += qint64(size);
        ++boxes;
    }
    if (at != b.size() && why)
        *why = QString("%1 stray bytes at the end").arg(b.size() - at);
    return at == b.size() && boxes >= 3;
}

// The largest fragment (a "moof" box with the "mdat" after it) of a fragmented MP4 file, in
// bytes: the most a file cut back to its last whole fragment can lose. 0 when it has none.
inline qint64 mp4_largest_fragment(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray b = f.readAll();
    qint64 at = 0, fragment = 0, largest = 0;
    while (at + 8 <= b.size()) {
        const quint64 size = mp4_box_size(b, at);
        if (size < 8)
            break;
        const QByteArray type = b.mid(at + 4, 4);
        if (type == "moof")
            fragment = qint64(size);
        else if (type == "mdat")
            largest = qMax(largest, fragment + qint64(size));
        at += qint64(size);
    }
    return largest;
}

// The recordings `files` of a kind (MP4 or raw) that stopped on a disk which had `free_bytes`
// for them: empty when they keep what was written before the disk was full, but for the last
// unit each one cut back after the failure (a fragment of an MP4 file, a buffer of a raw one)
// and a page of the file system; else what is missing.
inline QString kept_short_of_full_disk(const QStringList& files, bool mp4, qint64 free_bytes)
{
    qint64 kept = 0, unit = mp4 ? 0 : 72 * 1024;
    QStringList sizes;
    for (const QString& f : files) {
        const qint64 size = QFileInfo(f).size();
        kept += size;
        if (mp4)
            unit = qMax(unit, mp4_largest_fragment(f));
        sizes << QString("%1: %2 bytes").arg(QFileInfo(f).fileName()).arg(size);
    }
    const qint64 allowed = qint64(files.size()) * (unit + 4096);
    if (kept + allowed >= free_bytes)
        return {};
    return QString("the recordings keep %1 bytes (%2) of the %3 the disk took, more than %4 short "
                   "(a last unit of %5 bytes each)")
        .arg(kept).arg(sizes.join(", ")).arg(free_bytes).arg(allowed).arg(unit);
}

} // namespace ptest
