// The main window's handler of the program's own events: command-button presses and
// releases, replay notices, telemetry and reply frames, navigation records, decoded frames.
#include "vistrel.h"
#include "sei_record.h"

#include "link_frames.h"
#include "typed_fields.h"

#include "MyAppConfig.h"
#include "MyMessageBox.h"
#include "MyTransDlg.h"
#include "PlayerSettingsDlg.h"
#include "QMapWidget.h"
#include "QMyEvent.h"
#include "QMyPlotDlg.h"
#include "SwitchControl.h"

#include <QDateTime>
#include <QHoverEvent>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <cstring>

namespace {

using wire::GetI16;
using wire::GetI32;
using wire::GetU16;


// Reads a combo box's text as a non-negative decimal integer after trimming blanks: "  7 " gives
// 7, while "-3", "" or "abc" give 0. Callers therefore send 0 for a text that does not read.
uint32_t UintOf(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < 0)
        return 0;
    return static_cast<uint32_t>(v);
}

}  // namespace

// Watches one command button that holds a command: when it is hidden, disabled or destroyed,
// or its touch is cancelled, before its release arrives, its held command is ended as a release
// would end it. No held command outlives the input that holds it. One watch per held button
// (several may be held at once by touch); the watch goes with the button's hold.
class HeldButtonWatch : public QObject {
public:
    // The watch is the window's child, so it goes with the window. It keeps the button twice:
    // m_key is a plain address that stays usable as the map key after the button is gone, and
    // m_button is a QPointer that turns null once the button is destroyed.
    HeldButtonWatch(Vistrel* window, QObject* button) : QObject(window), m_window(window), m_key(button), m_button(button)
    {
        // The filter sees each of the button's events first. eventFilter always returns false, so
        // the button still gets them all.
        m_button->installEventFilter(this);
        // Destruction of the button ends its hold too. By then m_button is null, so the destructor
        // does not touch the dead button.
        connect(m_button, &QObject::destroyed, this, [this]() { lostLater(); });
    }
    ~HeldButtonWatch() override
    {
        // Null when the button was destroyed before the watch; then there is no filter left to
        // remove.
        if (m_button)
            m_button->removeEventFilter(this);
    }

protected:
    // Only a hide, a cancelled touch or a change that leaves the button disabled counts as losing
    // the hold. Several of these may come for one hold (a hide, then destruction); each queues its
    // own call, and the later ones find no entry and do nothing.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_button) {
            const auto t = e->type();
            // EnabledChange comes on enabling as well as disabling, so the widget's state after
            // the change decides. The cast is made only once isWidgetType holds.
            const bool disabled = t == QEvent::EnabledChange && watched->isWidgetType() &&
                                  !static_cast<QWidget*>(watched)->isEnabled();
            if (t == QEvent::Hide || t == QEvent::HideToParent || t == QEvent::TouchCancel || disabled)
                lostLater();
        }
        return false;
    }

private:
    // After the event is through (nothing runs once the window itself is going: the watch is
    // its child), and only if this watch's hold is still the button's.
    void lostLater()
    {
        // Queued with the watch as context, so the call runs after the current event is through.
        // If the watch is deleted first (its hold released and deleteLater done, or the window
        // gone), Qt drops the call.
        QMetaObject::invokeMethod(this, [this]() { m_window->EndHeldCommand(m_key, this); }, Qt::QueuedConnection);
    }

    Vistrel* m_window;
    // Kept const and apart from m_button because the destroyed signal fires when only the address
    // is left to look the hold up by.
    const QObject* m_key;
    QPointer<QObject> m_button;
};

// Acts only when the button still has a hold and that hold belongs to this very watch. A call
// queued by a watch whose hold was released and replaced by a new press finds another watch and
// returns.
void Vistrel::EndHeldCommand(const QObject* button, const HeldButtonWatch* watch)
{
    const auto it = m_heldButtons.constFind(button);
    if (it == m_heldButtons.constEnd() || it.value().watch != watch)
        return;
    ReleaseHeldButton(button);
}

// take removes the entry whether or not a stop is sent. The watch is deleted later, not now,
// because this may run inside that watch's own queued call. A code outside 1..255 does not fit the
// uint8_t StopHeld takes, so such a hold is dropped without a stop.
void Vistrel::ReleaseHeldButton(const QObject* button)
{
    const HeldButton held = m_heldButtons.take(button);
    if (held.watch)
        held.watch->deleteLater();
    if (held.code > 0 && held.code <= 0xFF)
        m_link->StopHeld(button, static_cast<uint8_t>(held.code));
}

// Filled once, on the first press (OnCmdButtonPress checks for an empty table). Each entry is a
// closure that reads its fields when the button is pressed, not when the table is built.
void Vistrel::BuildCmdButtonTable()
{
    Ui_VistrelClass& u = ui;
    auto& t = m_cmdButtons;

    // Typed numbers, each refused with a box naming its field (then nothing is sent).
    TypedFields* const typedIn = m_typedFields;

    // Direction buttons: servo speed in frame mode (within the typed top of the slider's
    // range), one gyro step otherwise.
    auto direction = [this, typedIn](int yawSign, int pitchSign) {
        // The slider's value is the speed in frame mode (radioButton_13). There lineEdit_3 must
        // read by its rule, or nothing is sent; the value read is not put into the command.
        const int v = ui.horizontalSlider->value();
        if (ui.radioButton_13->isChecked()) {
            double top = 0;
            if (!typedIn->read(ui.lineEdit_3, &top))
                return;
            // With v = 40 and yawSign = -1, the yaw parameter is -40 and the pitch parameter is 0.
            SendCommandEx(0, 0x70, static_cast<int16_t>(yawSign * v), static_cast<int16_t>(pitchSign * v));
            return;
        }
        // The step comes from comboBox, and it is 0 when the text does not read. The signed
        // product is cast to a byte: a step of 5 with sign -1 goes out as 251.
        const int s = static_cast<int>(UintOf(ui.comboBox->currentText()));
        SendCommand(0x76, 3, static_cast<uint8_t>(yawSign * s), static_cast<uint8_t>(pitchSign * s), 0);
    };
    t[u.pushButton_115] = [=]() { direction(0, 1); };
    t[u.pushButton_114] = [=]() { direction(0, -1); };
    t[u.pushButton_113] = [=]() { direction(-1, 0); };
    t[u.pushButton_112] = [=]() { direction(1, 0); };
    // One button whose command depends on the mode: 0x71 in frame mode, otherwise 0x76 with
    // parameter 1.
    t[u.pushButton_24] = [this]() {
        if (ui.radioButton_13->isChecked())
            SendCommand(0x71, 0, 0, 0, 0);
        else
            SendCommand(0x76, 1, 0, 0, 0);
    };

    // Builds a closure with a fixed code and two leading parameters; the last two parameters are
    // always 0.
    auto plain = [this](uint8_t code, uint8_t p1 = 0, uint8_t p2 = 0) {
        return [this, code, p1, p2]() { SendCommand(code, p1, p2, 0, 0); };
    };
    t[u.pushButton_105] = plain(0x7A);
    t[u.pushButton_104] = plain(0x7B);
    t[u.pushButton_107] = plain(0x73);
    t[u.pushButton_106] = plain(0x74);
    t[u.pushButton_108] = plain(0x75);
    t[u.pushButton_109] = plain(0x79);

    // Both fields must read, or nothing is sent. Each value is cast to int16_t, which truncates
    // toward zero: 12.7 becomes 12 and -12.7 becomes -12.
    auto guide = [this, typedIn](uint8_t code) {
        return [this, typedIn, code]() {
            double a = 0, e = 0;
            if (typedIn->readAll({{ui.lineEdit, &a}, {ui.lineEdit_2, &e}}))
                SendCommandXY(code, int16_t(a), int16_t(e));
        };
    };
    t[u.pushButton_26] = guide(0x72);
    t[u.pushButton_25] = guide(0x7C);

    t[u.pushButton_131] = plain(0x31);
    t[u.pushButton_132] = plain(0x33);
    t[u.pushButton_133] = plain(0x32);
    t[u.pushButton_134] = plain(0x24);

    // The speed comes from comboBox_2 (0 when it does not read). The four buttons differ only in
    // the action byte, 1 to 4.
    auto vlLens = [this](uint8_t action) {
        return [this, action]() {
            const int sp = static_cast<int>(UintOf(ui.comboBox_2->currentText()));
            SendCommand(0x45, action, static_cast<uint8_t>(sp), 0, 0);
        };
    };
    t[u.pushButton_118] = vlLens(1);
    t[u.pushButton_121] = vlLens(2);
    t[u.pushButton_119] = vlLens(3);
    t[u.pushButton_120] = vlLens(4);
    t[u.pushButton_140] = plain(0x45, 5);
    t[u.pushButton_136] = plain(0x41, 1, 1);
    t[u.pushButton_135] = plain(0x41, 1, 2);
    t[u.pushButton_138] = plain(0x41, 2, 1);
    t[u.pushButton_137] = plain(0x41, 2, 2);
    t[u.pushButton_141] = plain(0x41, 5, 1);
    t[u.pushButton_143] = plain(0x41, 5, 2);
    t[u.pushButton_142] = plain(0x41, 5, 3);
    t[u.pushButton_139] = plain(0x41, 6);

    t[u.pushButton_122] = plain(0x50, 15);
    t[u.pushButton_125] = plain(0x50, 16);
    t[u.pushButton_144] = plain(0x50, 1);
    t[u.pushButton_147] = plain(0x50, 2);
    t[u.pushButton_149] = plain(0x50, 3);
    t[u.pushButton_145] = plain(0x5A, 0);
    t[u.pushButton_146] = plain(0x5A, 1);
    t[u.pushButton_123] = plain(0x59, 0);
    t[u.pushButton_124] = plain(0x59, 1);
    t[u.pushButton_127] = plain(0x54);
    t[u.pushButton_148] = plain(0x55);
    t[u.pushButton_151] = plain(0x56);
    t[u.pushButton_126] = plain(0x58, 2);

    t[u.pushButton_128] = plain(0x3D);
    t[u.pushButton_130] = [this]() {
        SendCommand(0x3E, static_cast<uint8_t>(UintOf(ui.comboBox_6->currentText())), 0, 0, 0);
    };
    t[u.pushButton_129] = plain(0x3F);

    // The local time at the moment of the press, down to milliseconds, packed into a 9-byte block.
    t[u.pushButton_22] = [this]() {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate d = now.date();
        const QTime tm = now.time();
        uint8_t block[9];
        BuildTimeSyncPayload(d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second(),
                             tm.msec(), block);
        SendCommandData(CMD_TIME_SYNC, block, 9);
    };
    // All four fields must read, or no command goes out. Their values become the four parameters
    // in field order.
    t[u.pushButton_110] = [this, typedIn]() {
        double ip[4];
        if (typedIn->readAll({{ui.lineEdit_4, &ip[0]}, {ui.lineEdit_5, &ip[1]}, {ui.lineEdit_16, &ip[2]}, {ui.lineEdit_19, &ip[3]}}))
            SendCommand(0x29, uint8_t(ip[0]), uint8_t(ip[1]), uint8_t(ip[2]), uint8_t(ip[3]));
    };

    t[u.pushButton_161] = [this, typedIn]() {
        double n = 0;
        if (typedIn->read(ui.lineEdit_24, &n))
            SendCommand(0x93, 1, uint8_t(n), 0, 0);
    };
    t[u.pushButton_160] = plain(0x93, 0);
    t[u.pushButton_116] = plain(0x90, 0);
    t[u.pushButton_117] = plain(0x90, 1);
    // Width and height go in the third and fourth parameters as bytes; the first two stay 0.
    t[u.pushButton_153] = [this, typedIn]() {
        double w = 0, h = 0;
        if (!typedIn->readAll({{ui.lineEdit_6, &w}, {ui.lineEdit_7, &h}}))
            return;
        SendCommand(0x23, 0, 0, uint8_t(w), uint8_t(h));
    };

    t[u.pushButton_154] = [this]() {
        // The index CheckedButtonIndex gives for each radio group becomes one byte parameter.
        const int src = CheckedButtonIndex({ui.radioButton_15, ui.radioButton_16});
        const int mode = CheckedButtonIndex({ui.radioButton_17, ui.radioButton_18, ui.radioButton_19});
        SendCommand(0x9A, static_cast<uint8_t>(src), static_cast<uint8_t>(mode), 0, 0);
    };

    // Like guide, but with the fields given. pushButton_155 and pushButton_162 both send 0x77,
    // each from its own pair of fields.
    auto pairOf = [this, typedIn](uint8_t code, QLineEdit* fx, QLineEdit* fy) {
        return [this, typedIn, code, fx, fy]() {
            double x = 0, y = 0;
            if (typedIn->readAll({{fx, &x}, {fy, &y}}))
                SendCommandXY(code, int16_t(x), int16_t(y));
        };
    };
    t[u.pushButton_150] = pairOf(0x9B, u.lineEdit_9, u.lineEdit_8);
    t[u.pushButton_155] = pairOf(0x77, u.lineEdit_12, u.lineEdit_13);
    t[u.pushButton_152] = pairOf(0x78, u.lineEdit_11, u.lineEdit_10);
    t[u.pushButton_162] = pairOf(0x77, u.lineEdit_22, u.lineEdit_23);

    t[u.pushButton_156] = [this, typedIn]() {
        double azSpeed = 0, ptSpeed = 0;
        uint16_t az = 0, pt = 0;
        // The chain stops at the first failure: both speeds must read and both scan words must be
        // made. The words then go as the bit patterns of int16 values.
        if (typedIn->readAll({{ui.lineEdit_14, &azSpeed}, {ui.lineEdit_15, &ptSpeed}})
            && MakeScanWord(int(azSpeed), ui.comboBox_14->currentIndex(), &az)
            && MakeScanWord(int(ptSpeed), ui.comboBox_15->currentIndex(), &pt))
            SendCommandXY(0x79, static_cast<int16_t>(az), static_cast<int16_t>(pt));
    };

    auto geo = [this, typedIn](uint8_t code) {
        return [this, typedIn, code]() {
            // Each text as a 32-bit float, widened, as the payload expects. A field left empty
            // (as they all are at start) is refused: never a point at 0, 0, 0.
            double lon = 0, lat = 0, alt = 0;
            uint8_t block[12];
            // The three fields must read, and BuildGeoPoint must report no bad field, before the
            // 12-byte block is sent.
            if (typedIn->readAll({{ui.lineEdit_18, &lon}, {ui.lineEdit_20, &lat}, {ui.lineEdit_17, &alt}})
                && BuildGeoPoint(lon, lat, alt, block) == GeoField::None)
                SendCommandData(code, block, 12);
        };
    };
    t[u.pushButton_158] = geo(CMD_GEO_GUIDE);
    t[u.pushButton_159] = geo(CMD_GEO_TRACK);

    t[u.pushButton_157] = [this, typedIn]() {
        double f = 0;
        if (!typedIn->read(ui.lineEdit_21, &f))
            return;
        SendCommandXY(0x4C, int16_t(f), 0);
        // Started only after a send, so a refused field starts no timer.
        StartCmdStopTimer();
    };
    t[u.pushButton_1571] = [this, typedIn]() {
        double q = 0;
        if (!typedIn->read(ui.lineEdit_211, &q))
            return;
        uint8_t le[2];
        // The two bytes PutI16 writes go as the second and third parameters, after the sub-code 2.
        wire::PutI16(le, int16_t(q));
        SendCommand(0x35, 2, le[0], le[1], 0);
        StartCmdStopTimer();
    };
    t[u.pushButton_1572] = [this, typedIn]() {
        double th = 0;
        if (!typedIn->read(ui.lineEdit_212, &th))
            return;
        // The toggle sets the top bit of the first parameter; the value's two bytes follow it.
        const uint8_t flag = ui.widget_82->isToggled() ? 0x80 : 0;
        uint8_t le[2];
        wire::PutI16(le, int16_t(th));
        SendCommand(0x5C, flag, le[0], le[1], 0);
    };
}

void Vistrel::OnCmdButtonPress(QObject* sender)
{
    if (!sender)
        return;
    if (m_cmdButtons.isEmpty())
        BuildCmdButtonTable();

    // A press of a button still held (a touch and the mouse on one button) ends its hold first.
    if (m_heldButtons.contains(sender))
        ReleaseHeldButton(sender);
    // The action runs between BeginHold and EndHold. A non-zero code from EndHold marks a held
    // command, and it is recorded with a new watch so that a release or the loss of the button
    // stops it. A press that holds nothing leaves no entry.
    m_link->BeginHold(sender);
    const auto it = m_cmdButtons.constFind(sender);
    if (it != m_cmdButtons.constEnd()) {
        it.value()();
    } else if (m_settingsDlg && sender->isWidgetType() &&
               m_settingsDlg->isAncestorOf(static_cast<QWidget*>(sender))) {
        // The settings dialog's OSD page; its other command buttons (the refresh button that
        // shares a name with the time synchronisation) do their own work on click.
        const QString name = sender->objectName();
        // These buttons are not in m_cmdButtons, so they are matched by object name, and only
        // inside the settings dialog.
        if (name == QLatin1String("pushButton_13"))
            m_settingsDlg->sendOsdItems();
        else if (name == QLatin1String("pushButton_14"))
            m_settingsDlg->sendOsdColorLanguage();
        else if (name == QLatin1String("pushButton_15"))
            m_settingsDlg->saveOsdItems();
    }
    const int code = m_link->EndHold();
    if (code != 0)
        m_heldButtons.insert(sender, HeldButton{code, new HeldButtonWatch(this, sender)});
}

void Vistrel::OnCmdButtonRelease(const QObject* sender)
{
    // A release ends the command its own press started, and nothing else.
    if (sender && m_heldButtons.contains(sender))
        ReleaseHeldButton(sender);
}

// Takes ownership of data: a fixed-size copy is made and the block is freed before anything else
// runs.
void Vistrel::OnPodTelemetryEvent(void* data)
{
    if (!data)
        return;
    std::memcpy(m_podTelemetry, data, sizeof(m_podTelemetry));
    FreeEventBlock(data);
    NoteTelemetryRecord();
    if (m_settingsDlg)
        m_settingsDlg->onPayloadHeard();
    const uint8_t* rec = m_podTelemetry;
    // m_tracking follows byte 6 of the record alone.
    m_tracking = rec[6] == 7;
    // A record that comes in after its link was closed tells nothing of the payload now.
    if (m_link && m_link->GetLinkState() != LINK_NONE)
        m_trackingRecord.start();
    else
        m_trackingRecord.invalidate();
    const uint16_t flags = GetU16(rec + 2);
    ui.pushButton_132->setText((flags & 0x10) ? tr("停止录像") : tr("开始录像"));
    if (ui.widget_stat->isVisible())
        m_statusRefresh.request();
    // Bit 0 of the option saves the parameters, and bits 1 to 3 save the individual files. With
    // option 5, both are saved (5 & 1 and 5 & 0xE = 4). With no config, the option is 0 and
    // neither is saved, but TellTelemFilesRemoved still runs.
    if (m_telemSaving) {
        const int option = AppConfig() ? AppConfig()->telemetry_saving_option : 0;
        if (option & 1)
            SaveTelemParams();
        if (option & 0xE)
            SaveTelemIndividuals();
        TellTelemFilesRemoved();
    }
    if (m_plotDlg && m_plotDlg->isPlotting())
        m_plotDlg->appendTelemetry(m_podTelemetry);
    // A raw value of 1164000000 gives 116.4°. The altitude is a plain int16 with no scale.
    const double lon = GetI32(rec + 27) / 1e7;
    const double lat = GetI32(rec + 31) / 1e7;
    const int alt = GetI16(rec + 35);
    if (m_mapMain)
        m_mapMain->setTargetPosition(lon, lat, alt);
    if (m_mapBottom)
        m_mapBottom->setTargetPosition(lon, lat, alt);
}

// Shows m_link->m_carrierNav, which the caller has just filled. The last three labels read offsets
// 28, 24 and 26, in that order. The two 32-bit fields are scaled by 1e-7 and shown with seven
// decimals.
void Vistrel::ShowCarrierNav()
{
    const uint8_t* r = m_link->m_carrierNav;
    auto num = [](int v) { return QString::asprintf("%d", v); };
    ui.label_2->setText(num(GetI16(r + 0)));
    ui.label_8->setText(num(GetI16(r + 2)));
    ui.label_12->setText(num(GetU16(r + 4)));
    ui.label_14->setText(num(r[6]));
    ui.label_22->setText(num(r[7]));
    ui.label_26->setText(num(r[8]));
    ui.label_28->setText(num(r[9]));
    ui.label_53->setText(num(r[10]));
    ui.label_55->setText(num(r[11]));
    ui.label_57->setText(num(r[12]));
    ui.label_59->setText(QString::asprintf("%.7f", GetI32(r + 13) / 1e7));
    ui.label_61->setText(QString::asprintf("%.7f", GetI32(r + 17) / 1e7));
    ui.label_63->setText(num(r[21]));
    ui.label_65->setText(num(GetI16(r + 22)));
    ui.label_67->setText(num(GetI16(r + 28)));
    ui.label_69->setText(num(GetI16(r + 24)));
    ui.label_71->setText(num(GetI16(r + 26)));
}

// Events that carry data clear m_data before their handler runs. Each block then has a single
// owner here, which frees it (or, for video frames, OnVideoFrameEvent takes it).
bool Vistrel::event(QEvent* e)
{
    const int type = static_cast<int>(e->type());
    if (e->type() == QEvent::HoverMove) {
        UpdateEdgeCursor(mapToGlobal(static_cast<QHoverEvent*>(e)->pos()));
    } else if (type == EVT_REPLAY_START) {
        OnReplayStarted(false);
    } else if (type == EVT_CMD_BTN_RELEASE) {
        OnCmdButtonRelease(static_cast<QMyEvent*>(e)->m_sender);
    } else if (type == EVT_CMD_BTN_PRESS) {
        OnCmdButtonPress(static_cast<QMyEvent*>(e)->m_sender);
    } else if (type == EVT_REPLAY_END) {
        OnReplayEnded();
    } else if (type == EVT_POD_TELEMETRY) {
        QMyEvent* me = static_cast<QMyEvent*>(e);
        void* data = me->m_data;
        me->m_data = nullptr;
        OnPodTelemetryEvent(data);
    } else if (type == EVT_PAYLOAD_FRAME) {
        QMyEvent* me = static_cast<QMyEvent*>(e);
        uint8_t* block = static_cast<uint8_t*>(me->m_data);
        me->m_data = nullptr;
        // A reply without its two identifier bytes carries nothing to hand on.
        if (block && me->m_len >= 2)
            m_link->OnPayloadFrame(GetU16(block), block + 2, me->m_len - 2);
        FreeEventBlock(block);
    } else if (type == EVT_SEI_RECORD) {
        QMyEvent* me = static_cast<QMyEvent*>(e);
        uint8_t* block = static_cast<uint8_t*>(me->m_data);
        me->m_data = nullptr;
        if (block)
            ShowSeiTelemetry(block);
        FreeEventBlock(block);
    } else if (type == EVT_INS_RECORD) {
        QMyEvent* me = static_cast<QMyEvent*>(e);
        uint8_t* block = static_cast<uint8_t*>(me->m_data);
        me->m_data = nullptr;
        if (block)
            DecodeInsRecord(block);
        FreeEventBlock(block);
    } else if (type == EVT_VIDEO_FRAME) {
        QMyEvent* me = static_cast<QMyEvent*>(e);
        auto* rec = static_cast<DecodedFrameRecord*>(me->m_data);
        me->m_data = nullptr;
        OnVideoFrameEvent(rec);  // draws now or queues for pacing; takes the record
    } else if (type == EVT_UDP422_DATA) {
        OnUdp422Event(static_cast<QMyEvent*>(e));
    } else if (type == EVT_STREAM_ENDED) {
        // The stream-ended data is read in place and neither taken nor freed here.
        const QMyEvent* me = static_cast<QMyEvent*>(e);
        if (me->m_data)
            OnVideoStreamEnded(*static_cast<const int*>(me->m_data));
    } else if (type == EVT_CARRIER_NAV_RECORD) {
        QMyEvent* me = static_cast<QMyEvent*>(e);
        void* block = me->m_data;
        me->m_data = nullptr;
        if (block) {
            // Copied before the block is freed; the display then reads the copy.
            std::memcpy(m_link->m_carrierNav, block, sizeof(m_link->m_carrierNav));
            FreeEventBlock(block);
            ShowCarrierNav();
        }
    }
    // Every event, handled above or not, goes on to QMainWindow::event, so hover moves and all
    // other events keep their default handling.
    return QMainWindow::event(e);
}
