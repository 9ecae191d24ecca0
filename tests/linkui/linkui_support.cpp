/*
 * Support code for the station UI tests. SimPeer runs a Python simulator, sends it JSON commands
 * on stdin, and sorts the JSON lines it prints into a ready line, frames and other events. A fence
 * sends a numbered marker frame from the station and waits until the simulator reports it, so a
 * test can clear the frame list, act, then fence and read only what that action produced.
 * ModalCloser accepts each modal dialog and keeps its text and title. The typed-field checkers use
 * these to press every button that reads a registered number field with refused and accepted
 * texts, and restore the fields' texts when done.
 */
#include "linkui_support.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "MyAppConfig.h"
#include "QMapWidget.h"
#include "typed_fields.h"
#include "test_ports.h"
#include "dialog_text.h"
#include "event_waits.h"
#include "test_support.h"
#include "PlayerSettingsDlg.h"
#include "app_hooks.h"
#include "vistrel.h"

SimPeer::SimPeer(QObject* parent) : QObject(parent)
{
    // Simulator stderr goes straight to the test's stderr; only stdout is parsed.
    m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_proc, &QProcess::readyReadStandardOutput, this, [this] { readOutput(); });
}

SimPeer::~SimPeer()
{
    // Stopping here keeps a simulator process from outliving its peer.
    stop();
}

QString SimScript()
{
    // The environment variable, when set, overrides the directory fixed at build time.
    QString dir = qEnvironmentVariable("VISTREL_PEERS_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(VISTREL_TEST_PEERS_DIR);
    return dir + QStringLiteral("/payload_sim.py");
}

bool SimPeer::start(const QStringList& args, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The -u flag makes python3 unbuffered, so each printed line reaches readOutput as soon as it
    // is printed.
    m_proc.start(QStringLiteral("python3"), QStringList{QStringLiteral("-u"), SimScript()} + args);
    const bool started = m_proc.waitForStarted(test_support::ScaledMs(timeoutMs));
    // A simulator that ends before its ready line will never send it: no use waiting on.
    if (started && waitUntil([this] { return !m_ready.isEmpty() || m_proc.state() == QProcess::NotRunning; },
                             timeoutMs) &&
        !m_ready.isEmpty())
        return true;
    // On failure the warning says whether the process ended (with its error, exit code and crash
    // or normal status) or is still running, and shows at most 200 bytes of stdout that did not
    // end in a newline.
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
    // A peer that was never started or has already ended needs nothing.
    if (m_proc.state() == QProcess::NotRunning)
        return;
    // Asks the simulator to quit, closes stdin, and waits a scaled 2 s; the process is killed only
    // if it is still running after that.
    m_proc.write("{\"cmd\": \"quit\"}\n");
    m_proc.closeWriteChannel();
    if (!m_proc.waitForFinished(test_support::ScaledMs(2000))) {
        m_proc.kill();
        m_proc.waitForFinished(test_support::ScaledMs(2000));
    }
}

void SimPeer::command(const QJsonObject& cmd)
{
    // Each command is one compact JSON object on its own line.
    m_proc.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
}

void SimPeer::readOutput()
{
    // Output can end mid-line; the tail without a newline stays in m_pending until the rest
    // arrives.
    m_pending += m_proc.readAllStandardOutput();
    int nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(nl);
        m_pending.remove(0, nl + 1);
        // A later ready line replaces the earlier one. Lines that are not JSON, or that have no
        // "event", are dropped.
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
    // The count covers every frame gathered since the last clear, including frames received before
    // this call.
    return waitUntil([&] { return countFrames(pred) >= n; }, timeoutMs);
}

QString SendFenceMarker(Vistrel* w)
{
    // Each marker is a fresh number, 4 bytes little-endian. For example, id 258 sends 02 01 00 00
    // and returns "02010000", the same hex the simulator prints as the frame's data.
    static int next = 0;
    const int id = ++next;
    const uint8_t data[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    const int lastCode = w->link().m_lastCmdCode;
    w->SendVarFrame(kFenceCode, data, 4);
    // Restoring m_lastCmdCode keeps the marker from counting as the station's last command.
    w->link().m_lastCmdCode = lastCode;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data), 4).toHex());
}

int MarkerIndex(const QList<QJsonObject>& frames, const QString& marker)
{
    // Returns the index of the first variable frame with the fence code whose data is the marker,
    // or -1 if there is none.
    for (int i = 0; i < frames.size(); ++i)
        if (IsVar(frames[i], kFenceCode) && frames[i].value("data").toString() == marker)
            return i;
    return -1;
}

bool Fence(Vistrel* w, SimPeer& sim, int timeoutMs)
{
    const QString marker = SendFenceMarker(w);
    // True once the simulator has reported the marker frame within timeoutMs.
    return SimPeer::waitUntil([&] { return MarkerIndex(sim.frames(), marker) >= 0; }, timeoutMs);
}

ModalCloser::ModalCloser(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    // Polls every 50 ms for as long as the closer lives.
    connect(m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer->start(50);
}

void ModalCloser::poll()
{
    // A modal widget that is not a QDialog is left open. One dialog is accepted per poll, after
    // its label text and title are recorded.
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
    // Steps run in order: config from the working folder, the main window set before InitDialogs,
    // config values, an optional link, then InitConnections. processEvents lets posted startup
    // work run before the station is returned.
    test_support::UseWorkingFolderConfig();
    auto w = std::make_unique<Vistrel>();
    Set_Main_Window(w.get());  // as main() does (the posting path's delivery fence with it)
    w->InitDialogs();
    MyAppConfig* cfg = w->AppConfig();
    cfg->play_video_on_start = false;
    cfg->recv_telemetry = opt.recvTelemetry;
    cfg->recv_port = opt.recvPort;
    // Sends every 40 ms in single-send mode.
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
    // Clicking works only after InitConnections has wired the button, which MakeStation has done.
    QTest::mouseClick(w->m_uiConnection.pushButton_26, Qt::LeftButton);
}

QString OpenStationOnSim(std::unique_ptr<Vistrel>& station, SimPeer& sim)
{
    // Deleting the saved config makes the station start from defaults. The function returns an
    // empty string on success, otherwise the first step that failed.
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
    return MarkedTelemetryMissing(w, sim, marker, count, fields, timeoutMs).isEmpty();
}

QString MarkedTelemetryMissing(Vistrel* w, SimPeer& sim, int& marker, int count, const QJsonObject& fields, int timeoutMs)
{
    // Counts every "sent" report the simulator has made. The baseline taken before sending means
    // only this call's commands are counted.
    auto sentReports = [&sim] {
        int n = 0;
        for (const QJsonObject& e : sim.events())
            n += e.value("event").toString() == QLatin1String("sent") ? 1 : 0;
        return n;
    };
    const int reportsBefore = sentReports();
    int commands = 0;
    QJsonObject f = fields;
    // Filler records carry cmd_feedback 255. The marker cycles 1..250 (250 is followed by 1), so
    // it never equals the filler's 255 and always differs from the previous call's marker.
    if (count > 1) {
        f["cmd_feedback"] = 255;
        sim.command({{"cmd", "telemetry"}, {"count", count - 1}, {"fields", f}});
        ++commands;
    }
    marker = marker % 250 + 1;
    f["cmd_feedback"] = marker;
    sim.command({{"cmd", "telemetry"}, {"count", 1}, {"fields", f}});
    ++commands;
    // Two events in turn: the simulator reports each command's records sent (it has sent them
    // to the station's address), then the window has handled the marked one.
    const int wanted = marker;
    bool handled = false;
    const bool sent = SimPeer::waitUntil(
        [&] {
            // Waiting ends early if the window has already handled the marked record. Otherwise it
            // ends when both commands are reported sent, and the second wait below covers the
            // window's side.
            handled = w->m_podTelemetry[46] == wanted;
            return handled || sentReports() >= reportsBefore + commands;
        },
        timeoutMs);
    if (!sent)
        return QStringLiteral("the simulator reported %1 of the %2 telemetry sends (marked record %3)")
            .arg(sentReports() - reportsBefore)
            .arg(commands)
            .arg(wanted);
    if (!handled && !SimPeer::waitUntil([&] { return w->m_podTelemetry[46] == wanted; }, timeoutMs))
        return QStringLiteral("the simulator sent %1 telemetry records, the last marked %2, but the window did not "
                              "handle the marked one (its last record is marked %3)")
            .arg(count)
            .arg(wanted)
            .arg(int(w->m_podTelemetry[46]));
    return QString();
}

bool ChooseSendSingle(Vistrel* w, bool single)
{
    const QString text = single ? QStringLiteral("单次") : QStringLiteral("周期");
    // Checks every radio button in the settings dialog whose text matches the chosen label, the
    // first string for single sending and the second for periodic.
    for (QRadioButton* r : w->m_settingsDlg->findChildren<QRadioButton*>())
        if (r->text() == text)
            r->setChecked(true);
    // Success is judged by what the dialog reports, not by the clicks.
    return w->m_settingsDlg->isSendSingle() == single;
}

bool IsFixed(const QJsonObject& f)
{
    return f.value("kind").toString() == QLatin1String("fixed");
}

bool IsVar(const QJsonObject& f, int code)
{
    // A negative code matches a variable frame with any code.
    return f.value("kind").toString() == QLatin1String("var") && (code < 0 || f.value("code").toInt() == code);
}

QString FixedParams(const QJsonObject& f)
{
    QByteArray b;
    // Each param is taken as one byte; the result is their hex, e.g. [1, 255] gives "01ff".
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

// 8,000,000 bytes of (i*13+1) mod 256, starting 01 0e 1b, so the content is not all zeros. Written
// in the working folder; returns an empty string when the open or the write fails.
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

// ---- typed numbers ------------------------------------------------------------------------------

namespace {

// The field's name as a box must give it: its label's text without the colon, and its
// placeholder where it has one.
QString NameOf(const TypedFields::Field& f)
{
    QString name = f.caption->text().trimmed();
    // Strips any trailing full-width or ASCII colons, repeating until none is left.
    while (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':')))
        name.chop(1);
    const QString placeholder = f.edit->placeholderText().trimmed();
    if (!placeholder.isEmpty())
        name += QLatin1Char(' ') + placeholder;
    return name.trimmed();
}

// A text the field takes: 0 where its range holds 0, else the bound nearer 0.
QString SoundText(const typed::Rule& r)
{
    // Range 5..10 gives "5", -10..-2 gives "-2", and -1..1 gives "0".
    const double v = r.lo > 0 ? r.lo : (r.hi < 0 ? r.hi : 0.0);
    return QString::number(v, 'g', 12);
}

// A bound written out as the operator types it.
QString BoundText(double v)
{
    // Nine decimals with trailing zeros, and a point left bare, removed: 12.5 gives "12.5" and 100
    // gives "100".
    return QString::number(v, 'f', 9).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// The range as a box must give it, in the field's unit.
QString RangeOf(const typed::Rule& r)
{
    // For example, lo -90, hi 90 and a unit of "m" give "-90 ~ 90m".
    return QString::number(r.lo, 'g', 12) + QStringLiteral(" ~ ") + QString::number(r.hi, 'g', 12) + QString::fromUtf8(r.unit);
}

// The smallest step of the value on the wire, in the unit typed (0.01 for a field that goes on
// no wire as it is).
double WireStep(const typed::Rule& r)
{
    if (r.kind == typed::Rule::Integer)
        return 1;
    const double scale = r.kind == typed::Rule::Real ? double(r.scale) : 1.0;
    // Factor 100 at scale 1 gives a step of 0.01. A field with no wire is also treated as a step
    // of 0.01 divided by its scale.
    return r.wire.type == typed::Wire::None ? 0.01 / scale : 1.0 / (scale * r.wire.factor);
}

QString Decimals(double v, double step)
{
    // Decimals to show the step plus one more: step 0.01 gives 3 places and step 1 gives 1. The
    // 1e-9 keeps a log10 just above a whole number from adding a digit.
    const int d = qBound(0, int(std::ceil(-std::log10(step) - 1e-9)) + 1, 15);
    return QString::number(v, 'f', d);
}

// Numbers just past each bound: by one step of the wire, and by less than its rounding takes
// away (the float a 32-bit field reads, the truncation of a scaled value): a text the field
// would send as its bound were the range judged after rounding.
struct Beyond {
    const char* what;
    QString text;
};
QList<Beyond> BeyondTexts(const typed::Rule& r)
{
    // For range 0..100: "101", "-1", "100.40" and "-0.40"; the last two are texts a rounding read
    // would take as the bounds.
    if (r.kind == typed::Rule::Integer)
        return {{"one above", QString::number(qlonglong(r.hi) + 1)},
                {"one below", QString::number(qlonglong(r.lo) - 1)},
                {"rounds to the top", Decimals(r.hi + 0.4, 0.1)},
                {"rounds to the bottom", Decimals(r.lo - 0.4, 0.1)}};
    const double step = WireStep(r);
    // Four tenths of a step, under the half step that rounding to the wire removes.
    double hair = step * 0.4;
    if (r.kind == typed::Rule::Real && r.scale == 1.0f) {
        // A quarter of the float's spacing at the bound: read as a float it is the bound.
        const auto quarter = [](double b) {
            const float f = float(b);
            return double(std::nextafter(f, std::numeric_limits<float>::infinity()) - f) / 4;
        };
        hair = std::max({hair, quarter(r.hi), quarter(r.lo)});
    }
    return {{"a step above", Decimals(r.hi + step, step)},
            {"a step below", Decimals(r.lo - step, step)},
            {"rounds to the top", QString::number(r.hi + hair, 'f', 12)},
            {"rounds to the bottom", QString::number(r.lo - hair, 'f', 12)}};
}

// The integer the payload gets for a text the field takes, as its conversion is written: a
// whole number as it is; a real times its scale in single precision, truncated; a float widened
// or a double, times the wire's factor in double precision, truncated.
qint64 ExpectedWire(const typed::Rule& r, const QString& text)
{
    // Range with scale 1 and factor 100, text "12.34": the float is 12.3400001526, times 100 is
    // 1234.0000153, truncated to 1234.
    if (r.kind == typed::Rule::Integer)
        return text.toLongLong();
    if (r.kind == typed::Rule::Real && r.scale != 1.0f)
        return qint64(std::trunc(double(text.toFloat() * r.scale)));
    const double v = r.kind == typed::Rule::Real ? double(text.toFloat()) : text.toDouble();
    return qint64(std::trunc(v * r.wire.factor));
}

QByteArray LittleEndian(qint64 v, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((quint64(v) >> (8 * i)) & 0xFF));
    return out;
}

// Nothing went out or opened (see RefuseEveryTypedField); else why.
QString SomethingHappened(Vistrel* w, SimPeer& sim, bool linkOpen)
{
    if (linkOpen) {
        // With the link open, a fence first brings in anything the press sent. Every frame other
        // than the fence, code 0x402 or a fixed frame with code 0 counts as something sent.
        if (!Fence(w, sim))
            return QStringLiteral("the fence did not come back");
        for (const QJsonObject& f : sim.frames()) {
            const int code = f.value("code").toInt();
            if (code == kFenceCode || code == 0x402 || (IsFixed(f) && code == 0))
                continue;
            return QStringLiteral("a frame went out: ") + QString::fromUtf8(QJsonDocument(f).toJson(QJsonDocument::Compact));
        }
        return QString();
    }
    // With the link closed, either video window starting or the control link opening counts as
    // something happening.
    for (int window : {1, 2})
        if (w->VideoConnecting(window) || w->m_video[window - 1].playing)
            return QStringLiteral("video window %1 opens").arg(window);
    if (w->link().m_linkState != 0 || w->link().TcpConnecting())
        return QStringLiteral("the control link opens");
    return QString();
}

}  // namespace

QList<TypedFields*> TypedFieldRegisters(Vistrel* w)
{
    // The main window's register, the settings dialog's, and the locate fields of each map that
    // exists.
    QList<TypedFields*> out{w->m_typedFields, w->m_settingsDlg->typedFields()};
    for (QMapWidget* m : {w->m_mapMain, w->m_mapBottom})
        if (m && m->locateFields())
            out << m->locateFields();
    return out;
}

QStringList UnregisteredLineEdits(Vistrel* w, int* lineEdits, int* numbers)
{
    QStringList problems;
    QSet<const QLineEdit*> registered;
    *numbers = 0;
    for (TypedFields* reg : TypedFieldRegisters(w)) {
        for (const TypedFields::Field& f : reg->fields()) {
            const QString name = f.edit->objectName();
            if (registered.contains(f.edit))
                problems << name + QStringLiteral(" registered twice");
            registered.insert(f.edit);
            // The caption must sit in the edit's own window and give a non-empty name.
            if (!f.caption || f.caption->window() != f.edit->window() || NameOf(f).isEmpty())
                problems << name + QStringLiteral(" not named by a label of its own window");
            if (f.readers.isEmpty())
                problems << name + QStringLiteral(" read by no button");
            // A range of its own, each end of which the field takes (its wire field holds it).
            double v = 0;
            // lo must be below hi, and each bound, written as BoundText writes it, must read Ok.
            if (!(f.rule.lo < f.rule.hi) || typed::Read(BoundText(f.rule.lo), f.rule, &v) != typed::Verdict::Ok
                || typed::Read(BoundText(f.rule.hi), f.rule, &v) != typed::Verdict::Ok)
                problems << name + QStringLiteral(" has a range %1 it does not take").arg(RangeOf(f.rule));
            for (const QPointer<QAbstractButton>& b : f.readers)
                if (!b || b->window() != f.edit->window())
                    problems << name + QStringLiteral(" read by a button of another window");
            ++*numbers;
        }
        for (const TypedFields::Other& o : reg->others()) {
            if (registered.contains(o.edit))
                problems << o.edit->objectName() + QStringLiteral(" registered twice");
            registered.insert(o.edit);
        }
    }
    // The station's windows: the main window with its children, and the windows it made
    // without a parent.
    QList<QLineEdit*> found = w->findChildren<QLineEdit*>();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != w && !top->parent())
            found += top->findChildren<QLineEdit*>();
    *lineEdits = 0;
    for (QLineEdit* e : found) {
        // Line edits inside combo boxes and spin boxes belong to those widgets and are not
        // counted.
        if (qobject_cast<QComboBox*>(e->parent()) || qobject_cast<QAbstractSpinBox*>(e->parent()))
            continue;
        ++*lineEdits;
        if (!registered.contains(e))
            problems << e->window()->objectName() + QLatin1Char('/') + e->objectName() + QStringLiteral(" in no register");
    }
    // Counts differ when a registered edit lies outside the windows searched here.
    if (*lineEdits != registered.size())
        problems << QStringLiteral("%1 line edits found, %2 registered").arg(*lineEdits).arg(registered.size());
    return problems;
}

// For each picked field and each button reading it, tries an empty text, "abc" and the four texts
// from BeyondTexts. Each press must bring exactly one box with the expected text and title, send
// or open nothing, and leave the field's text unchanged. *tried counts passing (case, button)
// pairs. Returns the first failure, prefixed with its row.
QString RefuseEveryTypedField(Vistrel* w, SimPeer& sim, ModalCloser* closer, TypedFields* reg,
                              const std::function<bool(const QLineEdit*)>& pick, bool linkOpen, int* tried)
{
    struct Case {
        QString what;
        QString text;
        const char* why;
    };
    // The forms are left as they were found: a later test reads its own values, not these.
    QList<QPair<QPointer<QLineEdit>, QString>> found;
    for (const TypedFields::Field& f : reg->fields())
        found << qMakePair(f.edit, f.edit->text());
    // Its destructor runs on every return and puts back each saved text whose edit still exists.
    struct Restore {
        const QList<QPair<QPointer<QLineEdit>, QString>>& texts;
        ~Restore()
        {
            for (const auto& t : texts)
                if (t.first)
                    t.first->setText(t.second);
        }
    } restore{found};
    for (const TypedFields::Field& f : reg->fields()) {
        if (!pick(f.edit))
            continue;
        // Each case carries the prefix its box must start with: one for empty input, one for
        // invalid input, one for out of range.
        QList<Case> cases{{QStringLiteral("empty"), QString(), "输入值为空："},
                          {QStringLiteral("words"), QStringLiteral("abc"), "输入值无效："}};
        for (const Beyond& b : BeyondTexts(f.rule))
            cases << Case{QString::fromLatin1(b.what) + QStringLiteral(" \"") + b.text + QLatin1Char('"'), b.text,
                          "输入值超出范围："};
        for (const Case& c : cases) {
            const QString text = c.text;
            for (const QPointer<QAbstractButton>& reader : f.readers) {
                const QString row = QStringLiteral("%1 (%2) %3, by %4: ")
                                        .arg(f.edit->objectName(), NameOf(f), c.what, reader->objectName());
                // Every other field a value it takes: only this one is refused.
                for (const TypedFields::Field& other : reg->fields())
                    other.edit->setText(SoundText(other.rule));
                f.edit->setText(text);
                // The fence brings in frames from earlier presses before the clear.
                if (linkOpen && !Fence(w, sim))
                    return row + QStringLiteral("the fence before did not come back");
                sim.clear();
                closer->texts.clear();
                closer->titles.clear();
                if (!reader->isEnabled())
                    return row + QStringLiteral("the button is disabled");
                QTest::mousePress(reader, Qt::LeftButton);
                QTest::mouseRelease(reader, Qt::LeftButton);
                // The box must appear within 5 s, through the closer's polling.
                if (!SimPeer::waitUntil([closer] { return !closer->texts.isEmpty(); }, 5000))
                    return row + QStringLiteral("no box");
                const QString happened = SomethingHappened(w, sim, linkOpen);
                if (!happened.isEmpty())
                    return row + happened;
                // The box names the field and the values it takes.
                const QString box = QString::fromUtf8(c.why) + NameOf(f) + QStringLiteral("（范围：") + RangeOf(f.rule)
                                    + QStringLiteral("）");
                if (closer->texts != QStringList{box} || closer->titles != QStringList{QStringLiteral("警告")})
                    return row + QStringLiteral("boxes [%1] titled [%2], not the one \"%3\"")
                                     .arg(closer->texts.join("; "), closer->titles.join("; "), box);
                if (f.edit->text() != text)
                    return row + QStringLiteral("the field reads \"%1\"").arg(f.edit->text());
                ++*tried;
            }
        }
    }
    return QString();
}

namespace {

// What a press sent (linkOpen: the data of every frame that reached the simulator but the fence,
// the navigation records and idle fixed frames) and the carrier's navigation record the next
// frames carry; empty with *failed set when the fences did not come back.
QByteArray PressEffect(Vistrel* w, SimPeer& sim, QAbstractButton* reader, bool linkOpen, QString* failed)
{
    if (linkOpen && !Fence(w, sim)) {
        *failed = QStringLiteral("the fence before did not come back");
        return QByteArray();
    }
    sim.clear();
    QTest::mousePress(reader, Qt::LeftButton);
    QTest::mouseRelease(reader, Qt::LeftButton);
    QByteArray out;
    if (linkOpen) {
        if (!Fence(w, sim)) {
            *failed = QStringLiteral("the fence after did not come back");
            return QByteArray();
        }
        for (const QJsonObject& f : sim.frames()) {
            const int code = f.value("code").toInt();
            if (code == kFenceCode || code == 0x402 || (IsFixed(f) && code == 0))
                continue;
            out += QByteArray::number(code, 16) + ':';
            out += IsFixed(f) ? QByteArray::fromHex(FixedParams(f).toLatin1())
                              : QByteArray::fromHex(f.value("data").toString().toLatin1());
            out += '|';
        }
    }
    out += QByteArray(reinterpret_cast<const char*>(w->link().m_carrierNav), 30);
    return out;
}

}  // namespace

// For each picked field and button, presses with the field set to its sound text, then its low
// bound, then its high bound. No press may bring a box or change the text, and the two bound
// presses must differ only where the field's own value lies.
QString AcceptEveryTypedField(Vistrel* w, SimPeer& sim, ModalCloser* closer, TypedFields* reg,
                              const std::function<bool(const QLineEdit*)>& pick, bool linkOpen, int* tried)
{
    QList<QPair<QPointer<QLineEdit>, QString>> found;
    for (const TypedFields::Field& f : reg->fields())
        found << qMakePair(f.edit, f.edit->text());
    struct Restore {
        const QList<QPair<QPointer<QLineEdit>, QString>>& texts;
        ~Restore()
        {
            for (const auto& t : texts)
                if (t.first)
                    t.first->setText(t.second);
        }
    } restore{found};
    for (const TypedFields::Field& f : reg->fields()) {
        if (!pick(f.edit))
            continue;
        const typed::Rule& r = f.rule;
        const QString lo = BoundText(r.lo), hi = BoundText(r.hi);
        for (const QPointer<QAbstractButton>& reader : f.readers) {
            const QString row = QStringLiteral("%1 (%2) %3 .. %4, by %5: ")
                                    .arg(f.edit->objectName(), NameOf(f), lo, hi, reader->objectName());
            QByteArray effect[3];
            const QString texts[3] = {SoundText(r), lo, hi};
            for (int i = 0; i < 3; ++i) {
                for (const TypedFields::Field& other : reg->fields())
                    other.edit->setText(SoundText(other.rule));
                f.edit->setText(texts[i]);
                // Only the texts are cleared before the press; the title list is not checked here.
                closer->texts.clear();
                QString failed;
                effect[i] = PressEffect(w, sim, reader, linkOpen, &failed);
                if (!failed.isEmpty())
                    return row + QStringLiteral("\"%1\": ").arg(texts[i]) + failed;
                // A box comes after the press is handled: the fence after it has let it come.
                if (!closer->texts.isEmpty())
                    return row + QStringLiteral("\"%1\" refused: %2").arg(texts[i], closer->texts.join("; "));
                if (f.edit->text() != texts[i])
                    return row + QStringLiteral("the field reads \"%1\"").arg(f.edit->text());
            }
            ++*tried;
            if (r.wire.type == typed::Wire::None || (effect[0].size() == 30 && effect[0] == effect[1] && effect[0] == effect[2]))
                continue;  // a setting of the station, or a button that sends nothing (the marker)
            // The two bounds differ on the wire exactly where the field's value lies, and there
            // each holds its value in the field's type.
            const int n = r.wire.bytes();
            const QByteArray a = LittleEndian(ExpectedWire(r, lo), n), b = LittleEndian(ExpectedWire(r, hi), n);
            bool placed = false;
            // Effects of different lengths cannot differ in just one place, so they fail.
            if (effect[1].size() == effect[2].size())
                for (int k = 0; k + n <= effect[1].size() && !placed; ++k)
                    placed = effect[1].mid(k, n) == a && effect[2].mid(k, n) == b
                             && effect[1].left(k) == effect[2].left(k) && effect[1].mid(k + n) == effect[2].mid(k + n);
            if (!placed)
                return row + QStringLiteral("sent %1 for %2 and %3 for %4, not %5 and %6 in one place")
                                 .arg(QString::fromLatin1(effect[1].toHex(' ')), lo, QString::fromLatin1(effect[2].toHex(' ')), hi,
                                      QString::fromLatin1(a.toHex(' ')), QString::fromLatin1(b.toHex(' ')));
        }
    }
    return QString();
}
