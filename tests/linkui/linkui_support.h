// Shared helpers of the link tests: the payload simulator as a child process, a station window
// set up as main() does, and a watcher that closes modal message boxes and keeps their texts.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <memory>

class Vistrel;
class QTimer;
class TypedFields;
class QLineEdit;

// The payload simulator (tests/peers/payload_sim.py) in one of its modes. Every frame the
// station sends is recorded as the simulator prints it (JSON: kind, code, params or data...).
class SimPeer : public QObject {
public:
    explicit SimPeer(QObject* parent = nullptr);
    ~SimPeer() override;

    // Starts "payload_sim.py <args>" and waits for its ready line; false on failure.
    bool start(const QStringList& args, int timeoutMs = 60000);
    void stop();
    // The ready line's fields: "port" for UDP and TCP, "path" for a pseudo-terminal.
    int port() const { return m_ready.value("port").toInt(); }
    QString ptyPath() const { return m_ready.value("path").toString(); }

    // Sends one JSON command line on the simulator's stdin.
    void command(const QJsonObject& cmd);

    QList<QJsonObject> frames() const { return m_frames; }
    QList<QJsonObject> events() const { return m_events; }
    void clear() { m_frames.clear(); m_events.clear(); }

    // Runs the event loop until pred() holds (true) or the time is up (false); timeoutMs is
    // the bound on a quiet machine, scaled by test_support::ScaledMs.
    static bool waitUntil(const std::function<bool()>& pred, int timeoutMs);
    // Waits until at least n recorded frames satisfy pred.
    bool waitFrames(const std::function<bool(const QJsonObject&)>& pred, int n, int timeoutMs);
    int countFrames(const std::function<bool(const QJsonObject&)>& pred) const;

private:
    void readOutput();

    QProcess m_proc;
    QByteArray m_pending;
    QJsonObject m_ready;
    QList<QJsonObject> m_frames;
    QList<QJsonObject> m_events;
};

// Closes every modal box that appears (after a short look) and keeps its text.
class ModalCloser : public QObject {
public:
    explicit ModalCloser(QObject* parent = nullptr);
    QStringList texts;
    QStringList titles;

private:
    void poll();
    QTimer* m_timer;
};

// One station window, built as main() builds it. The configuration record is adjusted between
// the second and third set-up steps (no automatic connection, the navigation input if asked).
struct StationOptions {
    bool recvTelemetry = false;
    int recvPort = 0;
    // When set, the UDP control link to this port on this host is opened before the third
    // step, so that whatever the start-up itself sends reaches the peer.
    int linkPort = 0;
};
std::unique_ptr<Vistrel> MakeStation(const StationOptions& opt = StationOptions());

// The connection panel's fields for a UDP or TCP peer on this host at `port` (a free local
// port), as the operator fills them; nothing is opened.
void AimNetworkLinkAt(Vistrel* w, bool udp, int port);
// Points the connection panel at a UDP peer on this host (the simulator's `port`, a free local
// port) and clicks the UDP/TCP toggle, as the operator opens the control link.
void OpenUdpLinkTo(Vistrel* w, int port);

// Chooses the send mode as the operator does, on the settings dialog's protocol radios
// ("单次" or "周期"); the dialog restarts the send timers for the new mode. Returns whether
// the dialog then reports the chosen mode.
bool ChooseSendSingle(Vistrel* w, bool single);

// A fence on the link from the station to the simulator: the station sends a marker frame (a
// variable frame of a code the payload does not use, with a running number) and the call waits
// until the simulator reports it. Frames travel one socket in order, so every frame the station
// sent before has arrived by then: "nothing more came" is exact, with no sleep. The station's
// last-command record is left as it was. False when the marker did not arrive in time.
constexpr int kFenceCode = 0x7ffe;
bool Fence(Vistrel* w, SimPeer& sim, int timeoutMs = 10000);

// The set-up of the tests of the window's telemetry handling: a station window from the default
// configuration (its file removed first) whose UDP control link is open to the payload simulator
// (the link's first frame tells the simulator where the station is), fenced. Returns what
// failed, empty when all is up.
QString OpenStationOnSim(std::unique_ptr<Vistrel>& station, SimPeer& sim);
// The simulator sends `count` telemetry records with `fields`, the last one marked in its
// command-feedback byte with the next value of `marker` (1..250; the records before it carry
// 255); true once the window has handled the marked one (records arrive and are handled in
// order, so every earlier one has been handled too).
bool SendMarkedTelemetry(Vistrel* w, SimPeer& sim, int& marker, int count,
                         const QJsonObject& fields = QJsonObject(), int timeoutMs = 10000);
// The same, saying which event did not come (empty when the marked record was handled): the
// simulator's report that it sent the records, or the window's handling of the marked one.
QString MarkedTelemetryMissing(Vistrel* w, SimPeer& sim, int& marker, int count,
                               const QJsonObject& fields = QJsonObject(), int timeoutMs = 10000);
// The marker alone, sent at once without waiting: it marks a point of the station's own code
// in the frame stream (what came before it was sent before that point). Returns the marker's
// data as the simulator reports it, for MarkerIndex.
QString SendFenceMarker(Vistrel* w);
// Index of that marker in frames, -1 when it has not arrived.
int MarkerIndex(const QList<QJsonObject>& frames, const QString& marker);

// The simulator's frames of one kind.
bool IsFixed(const QJsonObject& f);
bool IsVar(const QJsonObject& f, int code = -1);
// Hex text of a fixed frame's four parameter bytes.
QString FixedParams(const QJsonObject& f);

// Path of the payload simulator script.
QString SimScript();
// A free local UDP port (bound and released).
int FreeUdpPort();
int FreeTcpPort();
// Writes "main_v3.bin" in the working folder: an 8 MB firmware image of 62500 blocks, more than
// the simulator takes while a test looks. Returns its absolute path, or an empty string.
QString WriteLargeFirmware();

// The typed numbers of the station's forms (TypedFields): the registers that hold its line
// edits (the main window's, the settings dialog's, each built map's locate panel's).
QList<TypedFields*> TypedFieldRegisters(Vistrel* w);
// The line edits of the station's windows (a combo box's or spin box's own edit left out) that
// no register holds, as "window/object", with the counts of the line edits and of the number
// fields among those registered.
QStringList UnregisteredLineEdits(Vistrel* w, int* lineEdits, int* numbers);
// Each number field of `reg` that `pick` takes, left empty, holding words and numbers just past
// each end of its range (by one step of its wire value, and by less than the rounding to a float
// or the truncation of a scaled value takes away, so that rounded it would be the bound; every
// other field of the register a value it takes), pressed by every button that reads it: one
// "警告" box names the field and its range, the text stays, and nothing happens: no frame but
// the fence reaches `sim` (linkOpen), or no link and no video window opens. Returns what failed
// first (empty when all held); *tried counts the refusals seen.
QString RefuseEveryTypedField(Vistrel* w, SimPeer& sim, ModalCloser* closer, TypedFields* reg,
                              const std::function<bool(const QLineEdit*)>& pick, bool linkOpen, int* tried);
// Each number field of `reg` that `pick` takes, holding each end of its range (every other field
// a value it takes), pressed by every button that reads it: no box, and what goes out (the
// frames' data with the link open, and the carrier's navigation record the next frames carry)
// differs between the two ends exactly in one place, where each end's wire value stands in the
// field's wire type. Fields that go on no wire as they are, and buttons that send nothing, are
// only taken. Returns what failed first; *tried counts the fields and buttons tried.
QString AcceptEveryTypedField(Vistrel* w, SimPeer& sim, ModalCloser* closer, TypedFields* reg,
                              const std::function<bool(const QLineEdit*)>& pick, bool linkOpen, int* tried);
