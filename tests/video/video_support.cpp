/*
 * Supplies helpers for the video tests. It builds the main window from the working-folder config,
 * with video autoplay and the fps display switched off, and later tears it down. It runs peer
 * processes from the folder named by VISTREL_PEERS_DIR: a bash stream sender and a Python RTSP
 * server. It sends fixed 256-byte records over UDP in irregular datagrams, grabs a window's pixels
 * and counts coloured or lit ones, and answers modal dialogs on a timer. MakeVideoStation and
 * CloseVideoStation form a pair: the second removes the event filter and clears the main-window
 * pointer that the first set, before the window is freed.
 */
#include "video_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>

#include "MyAppConfig.h"
#include "test_ports.h"
#include "dialog_text.h"
#include "event_waits.h"
#include "test_support.h"
#include "app_hooks.h"
#include "vistrel.h"

// The two config switches are set after InitDialogs and before InitConnections. The closing
// processEvents lets queued startup events run before the caller uses the window.
std::unique_ptr<Vistrel> MakeVideoStation()
{
    test_support::UseWorkingFolderConfig();
    auto w = std::make_unique<Vistrel>();
    Set_Main_Window(w.get());
    w->InitDialogs();
    MyAppConfig* cfg = w->AppConfig();
    cfg->play_video_on_start = false;
    cfg->show_fps = false;
    w->InitConnections();
    QApplication::instance()->installEventFilter(w.get());
    QCoreApplication::processEvents();
    return w;
}

// A null pointer does nothing. The filter and the global main-window pointer are cleared before
// reset, so neither is left pointing at a deleted window.
void CloseVideoStation(std::unique_ptr<Vistrel>& w)
{
    if (!w)
        return;
    w->close();
    QApplication::instance()->removeEventFilter(w.get());
    Set_Main_Window(nullptr);
    w.reset();
}

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    return test_support::WaitWithEvents(pred, timeoutMs);
}

// Returns an empty string when the variable is unset, which turns every script path below into
// "/stream_sender.sh" or "/rtsp_server.py".
QString PeersDir()
{
    return qEnvironmentVariable("VISTREL_PEERS_DIR");
}

// Runs the sender script in "live" mode with its arguments in a fixed order. It returns only
// whether the process started, not whether any stream reaches the port.
bool StreamSender::start(const QString& kind, int port, int seconds, const QString& size, int fps)
{
    m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_proc.start(QStringLiteral("bash"), {PeersDir() + "/stream_sender.sh", "live", kind, QString::number(port),
                                         QString::number(seconds), size, QString::number(fps)});
    return m_proc.waitForStarted(test_support::ScaledMs(5000));
}

bool StreamSender::startFile(const QString& path, int port, int loops)
{
    m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_proc.start(QStringLiteral("bash"), {PeersDir() + "/stream_sender.sh", "file", path, QString::number(port),
                                         QString::number(loops)});
    return m_proc.waitForStarted(test_support::ScaledMs(5000));
}

void StreamSender::stop()
{
    test_support::EndProcess(m_proc);
}

// Returns true only when "READY" shows on the server's stdout within 60000 ms, a wait that is not
// scaled. Output is gathered across reads in case the word arrives split. A server that exits
// first gives false.
bool RtspServer::start(int port, bool audio)
{
    m_port = port;
    m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{PeersDir() + "/rtsp_server.py", QString::number(port)};
    if (audio)
        args << "--audio";
    m_proc.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_proc.waitForStarted(test_support::ScaledMs(5000)))
        return false;
    QByteArray out;
    return WaitUntil([&] {
        out += m_proc.readAllStandardOutput();
        return out.contains("READY") || m_proc.state() == QProcess::NotRunning;
    }, 60000) && out.contains("READY");
}

void RtspServer::stop()
{
    test_support::EndProcess(m_proc);
}

QString RtspServer::url(const char* track) const
{
    return QString("rtsp://127.0.0.1:%1/live/%2").arg(m_port).arg(QLatin1String(track));
}

int FreeTcpPort()
{
    return test_support::ReservePort();
}

// Uses the script's "make" mode at a fixed 30 fps. It returns an empty string on timeout, on a
// nonzero exit, or when no file appears at path.
QString MakeStreamFile(const QString& kind, const QString& path, int seconds, const QString& size)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"), {PeersDir() + "/stream_sender.sh", "make", kind, path, QString::number(seconds), size, "30"});
    if (!p.waitForFinished(test_support::ScaledMs(60000)) || p.exitCode() != 0 || !QFile::exists(path))
        return QString();
    return path;
}

// Each record is the header plus a chunk, zero-padded to 256 bytes. With a 16-byte header and a
// 500-byte stream, payload is 240 and the chunks are 240, 240 and 20 (plus 220 zeros), giving 768
// bytes in all. The per-tick budget is a hundredth of bytesPerSecond, but at least 256.
Udp422Sender::Udp422Sender(const QByteArray& stream, const QByteArray& header, int port, int bytesPerSecond)
    : m_port(port), m_bytesPerTick(std::max(256, bytesPerSecond / 100))
{
    const int payload = 256 - header.size();
    for (int at = 0; at < stream.size(); at += payload) {
        QByteArray chunk = stream.mid(at, payload);
        chunk.append(QByteArray(payload - chunk.size(), '\0'));
        m_records += header + chunk;
    }
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void Udp422Sender::tick()
{
    // Each tick sends a share of the records, in shapes that rotate: 3 whole records, one
    // record and a half, the other half with stray bytes in front of the next record, ...
    int budget = m_bytesPerTick;
    while (budget > 0) {
        QByteArray dgram;
        switch (m_step++ % 4) {
        case 0: dgram = m_records.mid(m_pos, 3 * 256); break;             // several records
        case 1: dgram = m_records.mid(m_pos, 256 + 128); break;           // one and a half
        case 2: dgram = m_records.mid(m_pos, 128); break;                 // the other half
        default: dgram = QByteArray("\x01\x02\x03", 3) + m_records.mid(m_pos, 256); break;  // stray bytes
        }
        // m_step has already been incremented, so (m_step - 1) % 4 is the case just used. Its 3
        // stray bytes are left out, so m_pos advances over record bytes only.
        const int body = dgram.size() - ((m_step - 1) % 4 == 3 ? 3 : 0);
        m_pos += body;
        // mid clips at the end, so the last datagram can be short. It lands m_pos exactly on the
        // size, and the next datagram starts again from record 0.
        if (m_pos >= m_records.size())
            m_pos = 0;
        if (!dgram.isEmpty()) {
            m_sock.writeDatagram(dgram, QHostAddress::LocalHost, quint16(m_port));
            ++m_datagrams;
        }
        // With a budget of 1000, case 0 takes 768 and case 1 takes 384, ending the tick at -152.
        // The next tick resumes at case 2, because m_step persists. max(1, body) keeps the loop
        // finite when there are no records.
        budget -= std::max(1, body);
    }
}

// The 60 ms wait gives pending paints time to land. The image is taken from the screen over the
// window's area, not rendered from the widget.
QImage GrabWidget(QWidget* w)
{
    QTest::qWait(60);
    return QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage();
}

// Scans r clipped to the image. A pixel counts when each of red, green and blue lies within tol of
// c, and alpha is ignored. With c = (255,0,0) and tol 30, a pixel (230,20,10) counts.
int CountColour(const QImage& img, const QRect& r, QRgb c, int tol)
{
    int n = 0;
    const QRect rr = r.intersected(img.rect());
    for (int y = rr.top(); y <= rr.bottom(); ++y)
        for (int x = rr.left(); x <= rr.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qAbs(qRed(p) - qRed(c)) <= tol && qAbs(qGreen(p) - qGreen(c)) <= tol && qAbs(qBlue(p) - qBlue(c)) <= tol)
                ++n;
        }
    return n;
}

// A pixel is lit when any channel exceeds 40, so (40,40,40) still counts as dark.
int CountLit(const QImage& img, const QRect& r)
{
    int n = 0;
    const QRect rr = r.intersected(img.rect());
    for (int y = rr.top(); y <= rr.bottom(); ++y)
        for (int x = rr.left(); x <= rr.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qRed(p) > 40 || qGreen(p) > 40 || qBlue(p) > 40)
                ++n;
        }
    return n;
}

// Also true when r lies wholly outside the image, since the clipped area is then empty.
bool AllDark(const QImage& img, const QRect& r)
{
    return CountLit(img, r) == 0;
}

// Uses the same ReservePort call as FreeTcpPort.
int FreeUdpPort()
{
    return test_support::ReservePort();
}

// Polling starts at construction, every 50 ms.
ModalCloser::ModalCloser(QObject* parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start(50);
}

// Records each modal dialog's text and closes it. A plain dialog is accepted. A file dialog is
// rejected when fileToChoose is empty; otherwise its name field is filled and it is accepted. A
// file dialog not yet visible is left for a later poll.
void ModalCloser::poll()
{
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg)
        return;
    if (auto* fd = qobject_cast<QFileDialog*>(dlg)) {
        if (!fd->isVisible())
            return;  // not shown yet
        texts << QStringLiteral("file dialog: ") + fd->windowTitle();
        if (fileToChoose.isEmpty()) {
            fd->reject();
            return;
        }
        // The name field, as the operator types into it. selectFile() is no answer: it leaves
        // the field alone while the field has the keyboard focus (it has once the dialog is
        // active), and the dialog's Open then finds no name and stays.
        auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name)
            name->setText(fileToChoose);
        // A box the dialog shows from its Open (a file not found) runs an event loop of its own
        // inside this poll, where this poll's timer does not fire again: a timer of its own
        // closes it.
        QString box;
        QTimer boxCloser;
        connect(&boxCloser, &QTimer::timeout, this, [fd, &box] {
            auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (other && other != fd) {
                box = test_support::DialogLabelText(other);
                other->done(QDialog::Rejected);
            }
        });
        boxCloser.start(50);
        static_cast<QDialog*>(fd)->accept();
        boxCloser.stop();
        // Still visible after accept means the dialog did not take the name. The message records
        // its state, and the dialog is then rejected so it does not stay up.
        if (fd->isVisible()) {
            fileDialogFault = QStringLiteral("the file dialog \"%1\" stayed open: folder %2, name field %3, "
                                             "selected %4, answer %5, its box: %6")
                                  .arg(fd->windowTitle(), fd->directory().absolutePath(),
                                       name ? QLatin1Char('"') + name->text() + QLatin1Char('"')
                                            : QStringLiteral("not found"),
                                       fd->selectedFiles().join(QLatin1Char(',')), fileToChoose,
                                       box.isEmpty() ? QStringLiteral("none") : box);
            fd->reject();
        }
        return;
    }
    texts << test_support::DialogLabelText(dlg);
    dlg->done(QDialog::Accepted);
}

