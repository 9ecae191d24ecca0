// Shared helpers of the video tests: the station built as main() builds it, stream senders
// (the ffmpeg peer and a UDP-422 record sender), screenshots of the video windows.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QRect>
#include <QTimer>
#include <QUdpSocket>
#include <functional>
#include <memory>

class Vistrel;
class QWidget;

// The station window, built as main() builds it; no automatic connection.
std::unique_ptr<Vistrel> MakeVideoStation();
// Closes a station the way the program does (close handling, then the window goes).
void CloseVideoStation(std::unique_ptr<Vistrel>& w);

// Runs the event loop until pred() holds (true) or the time is up (false); timeoutMs is the
// bound on a quiet machine, scaled by test_support::ScaledMs.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs);

// tests/peers/stream_sender.sh live KIND PORT SECONDS SIZE FPS as a child process.
class StreamSender {
public:
    ~StreamSender() { stop(); }
    bool start(const QString& kind, int port, int seconds = 60, const QString& size = "320x240", int fps = 30);
    // Sends a prepared stream file (see MakeStreamFile) at its own pace, repeated `loops` more
    // times (-1: for ever) with time stamps that keep rising. Copying costs next to nothing, so
    // the stream keeps its rate on a loaded machine, where live encoding falls behind.
    bool startFile(const QString& path, int port, int loops = -1);
    void stop();
    bool running() const { return m_proc.state() != QProcess::NotRunning; }

private:
    QProcess m_proc;
};

// tests/peers/rtsp_server.py PORT [--audio] as a child process; start() waits for "READY".
class RtspServer {
public:
    ~RtspServer() { stop(); }
    bool start(int port, bool audio);
    void stop();
    QString url(const char* track = "track0") const;

private:
    QProcess m_proc;
    int m_port = 0;
};
int FreeTcpPort();

// Writes a test stream file with the ffmpeg peer ("make" mode); empty string on failure.
QString MakeStreamFile(const QString& kind, const QString& path, int seconds, const QString& size = "320x240");

// Sends an elementary stream as UDP-422 records (header + payload, 256 bytes each) at about
// the stream's own rate, in awkward datagrams: several records in one, records split over two,
// stray bytes between records. Loops over the file.
class Udp422Sender : public QObject {
public:
    Udp422Sender(const QByteArray& stream, const QByteArray& header, int port, int bytesPerSecond);
    void start() { m_timer.start(10); }
    void stop() { m_timer.stop(); }
    qint64 datagrams() const { return m_datagrams; }

private:
    void tick();
    QByteArray m_records;   // the whole stream cut into records
    qint64 m_pos = 0;
    int m_step = 0;
    QUdpSocket m_sock;
    QTimer m_timer;
    int m_port;
    int m_bytesPerTick;
    qint64 m_datagrams = 0;
};

// Screenshot of a native widget's pixels as they are on the display.
QImage GrabWidget(QWidget* w);
// Pixels of the image inside r close to the colour c (per channel within tol).
int CountColour(const QImage& img, const QRect& r, QRgb c, int tol);
// True when every pixel in r is (nearly) black.
bool AllDark(const QImage& img, const QRect& r);
// Number of pixels in r that are not dark.
int CountLit(const QImage& img, const QRect& r);

int FreeUdpPort();
QString PeersDir();

// Closes every modal dialog that opens (polling every 50 ms) and keeps the texts of its labels;
// a file dialog is answered with `fileToChoose` (an empty text cancels it): the path goes into
// its name field, as typed. A file dialog that stays open after that is cancelled and
// `fileDialogFault` says what it showed (the test checks it right after the dialog's action).
class ModalCloser : public QObject {
public:
    explicit ModalCloser(QObject* parent = nullptr);
    QStringList texts;
    QString fileToChoose;
    QString fileDialogFault;

private:
    void poll();
    QTimer m_timer;
};

