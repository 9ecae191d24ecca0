#include "linkui_support.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "MyAppConfig.h"
#include "test_ports.h"
#include "dialog_text.h"
#include "event_waits.h"
#include "test_support.h"
#include "PlayerSettingsDlg.h"
#include "app_hooks.h"
#include "vistrel.h"

SimPeer::SimPeer(QObject* parent) : QObject(parent)
{
    m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_proc, &QProcess::readyReadStandardOutput, this, [this] { readOutput(); });
}

SimPeer::~SimPeer()
{
    stop();
}

QString SimScript()
{
    QString dir = qEnvironmentVariable("VISTREL_PEERS_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(VISTREL_TEST_PEERS_DIR);
    return dir + QStringLiteral("/payload_sim.py");
}

bool SimPeer::start(const QStringList& args, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    m_proc.start(QStringLiteral("python3"), QStringList{QStringLiteral("-u"), SimScript()} + args);
    const bool started = m_proc.waitForStarted(test_support::ScaledMs(timeoutMs));
    // A simulator that ends before its ready line will never send it: no use waiting on.
    if (started && waitUntil([this] { return !m_ready.isEmpty() || m_proc.state() == QProcess::NotRunning; },
                             timeoutMs) &&
        !m_ready.isEmpty())
        return true;
    qWarning().noquote() << "simulator" << args.join(' ') << "not ready after" << clock.elapsed() << "ms:"
                         << (m_proc.state() == QProcess::NotRunning
                                 ? QStringLiteral("ended (%1, exit %2, status %3)")
                                       .arg(m_proc.errorString())
                                       .arg(m_proc.exitCode())
                                       .arg(m_proc.exitStatus() == QProcess::CrashExit ? "crash" : "normal")
                                 : QStringLiteral("still running, pid %1").arg(m_proc.processId()))
                         << "stdout so far:" << m_pending.left(200);
    return false;
}

void SimPeer::stop()
{
    if (m_proc.state() == QProcess::NotRunning)
        return;
    m_proc.write("{\"cmd\": \"quit\"}\n");
    m_proc.closeWriteChannel();
    if (!m_proc.waitForFinished(test_support::ScaledMs(2000))) {
        m_proc.kill();
        m_proc.waitForFinished(test_support::ScaledMs(2000));
    }
}

void SimPeer::command(const QJsonObject& cmd)
{
    m_proc.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
}

void SimPeer::readOutput()
{
    m_pending += m_proc.readAllStandardOutput();
    int nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(nl);
        m_pending.remove(0, nl + 1);
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        const QString ev = o.value("event").toString();
        if (ev == QLatin1String("ready"))
            m_ready = o;
        else if (ev == QLatin1String("frame"))
            m_frames.append(o);
        else if (!ev.isEmpty())
            m_events.append(o);
    }
}

bool SimPeer::waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    return test_support::WaitWithEvents(pred, timeoutMs);
}

int SimPeer::countFrames(const std::function<bool(const QJsonObject&)>& pred) const
{
    int n = 0;
    for (const QJsonObject& f : m_frames)
        if (pred(f))
            ++n;
    return n;
}

bool SimPeer::waitFrames(const std::function<bool(const QJsonObject&)>& pred, int n, int timeoutMs)
{
    return waitUntil([&] { return countFrames(pred) >= n; }, timeoutMs);
}

QString SendFenceMarker(Vistrel* w)
{
    static int next = 0;
    const int id = ++next;
    const uint8_t data[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    const int lastCode = w->link().m_lastCmdCode;
    w->SendVarFrame(kFenceCode, data, 4);
    w->link().m_lastCmdCode = lastCode;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data), 4).toHex());
}

int MarkerIndex(const QList<QJsonObject>& frames, const QString& marker)
{
    for (int i = 0; i < frames.size(); ++i)
        if (IsVar(frames[i], kFenceCode) && frames[i].value("data").toString() == marker)
            return i;
    return -1;
}

bool Fence(Vistrel* w, SimPeer& sim, int timeoutMs)
{
    const QString marker = SendFenceMarker(w);
    return SimPeer::waitUntil([&] { return MarkerIndex(sim.frames(), marker) >= 0; }, timeoutMs);
}

ModalCloser::ModalCloser(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer->start(50);
}

void ModalCloser::poll()
{
    QWidget* w = QApplication::activeModalWidget();
    auto* dlg = qobject_cast<QDialog*>(w);
    if (!dlg)
        return;
    texts << test_support::DialogLabelText(dlg);
    titles << dlg->windowTitle();
    dlg->done(QDialog::Accepted);
}

void AimNetworkLinkAt(Vistrel* w, bool udp, int port)
{
    Ui_ui_connection& c = w->m_uiConnection;
    (udp ? c.radioButton_13 : c.radioButton_14)->setChecked(true);
    c.cbb_ctrlConnIpAddr->setText(QStringLiteral("127.0.0.1"));
    c.cbb_ctrlConnIpPort->setText(QString::number(port));
    c.comboBox->setEditable(true);
    c.comboBox->setEditText(QStringLiteral("127.0.0.1"));
    c.cbb_ctrlConnLocalPort->setText(QString::number(FreeUdpPort()));
}

namespace {

void AimUdpLinkAt(Vistrel* w, int port)
{
    AimNetworkLinkAt(w, true, port);
}

}  // namespace

std::unique_ptr<Vistrel> MakeStation(const StationOptions& opt)
{
    test_support::UseWorkingFolderConfig();
    auto w = std::make_unique<Vistrel>();
    Set_Main_Window(w.get());  // as main() does (the posting path's delivery fence with it)
    w->InitDialogs();
    MyAppConfig* cfg = w->AppConfig();
    cfg->play_video_on_start = false;
    cfg->recv_telemetry = opt.recvTelemetry;
    cfg->recv_port = opt.recvPort;
    cfg->send_period_ms = 40;
    cfg->send_single = true;
    if (opt.linkPort > 0) {
        AimUdpLinkAt(w.get(), opt.linkPort);
        w->OnUdpConnect();  // the panel's button is wired by the third step
    }
    w->InitConnections();
    QCoreApplication::processEvents();
    return w;
}

void OpenUdpLinkTo(Vistrel* w, int port)
{
    AimUdpLinkAt(w, port);
    QTest::mouseClick(w->m_uiConnection.pushButton_26, Qt::LeftButton);
}

QString OpenStationOnSim(std::unique_ptr<Vistrel>& station, SimPeer& sim)
{
    QFile::remove(MyAppConfig::defaultFileName());
    station = MakeStation();
    Vistrel* w = station.get();
    if (!w->AppConfig())
        return QStringLiteral("the station has no configuration");
    if (!sim.start({"payload", "--transport", "udp", "--print"}))
        return QStringLiteral("the payload simulator did not start");
    OpenUdpLinkTo(w, sim.port());
    if (w->link().m_linkState != LINK_UDP)
        return QStringLiteral("the UDP control link is not open (state %1)").arg(w->link().m_linkState);
    if (!Fence(w, sim))
        return QStringLiteral("the simulator did not get the station's fence marker");
    return QString();
}

bool SendMarkedTelemetry(Vistrel* w, SimPeer& sim, int& marker, int count, const QJsonObject& fields, int timeoutMs)
{
    QJsonObject f = fields;
    if (count > 1) {
        f["cmd_feedback"] = 255;
        sim.command({{"cmd", "telemetry"}, {"count", count - 1}, {"fields", f}});
    }
    marker = marker % 250 + 1;
    f["cmd_feedback"] = marker;
    sim.command({{"cmd", "telemetry"}, {"count", 1}, {"fields", f}});
    return SimPeer::waitUntil([&] { return w->m_podTelemetry[46] == marker; }, timeoutMs);
}

bool ChooseSendSingle(Vistrel* w, bool single)
{
    const QString text = single ? QStringLiteral("单次") : QStringLiteral("周期");
    for (QRadioButton* r : w->m_settingsDlg->findChildren<QRadioButton*>())
        if (r->text() == text)
            r->setChecked(true);
    return w->m_settingsDlg->isSendSingle() == single;
}

bool IsFixed(const QJsonObject& f)
{
    return f.value("kind").toString() == QLatin1String("fixed");
}

bool IsVar(const QJsonObject& f, int code)
{
    return f.value("kind").toString() == QLatin1String("var") && (code < 0 || f.value("code").toInt() == code);
}

QString FixedParams(const QJsonObject& f)
{
    QByteArray b;
    for (const QJsonValue& v : f.value("params").toArray())
        b.append(static_cast<char>(v.toInt()));
    return QString::fromLatin1(b.toHex());
}

int FreeUdpPort()
{
    return test_support::ReservePort();
}

int FreeTcpPort()
{
    return test_support::ReservePort();
}

QString WriteLargeFirmware()
{
    QByteArray firmware(8000000, 0);
    for (int i = 0; i < firmware.size(); ++i)
        firmware[i] = char(i * 13 + 1);
    QFile f(QStringLiteral("main_v3.bin"));
    if (!f.open(QIODevice::WriteOnly) || f.write(firmware) != firmware.size())
        return QString();
    f.close();
    return QFileInfo(f).absoluteFilePath();
}
