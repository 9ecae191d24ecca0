// Payload link of the main window: senders, event dispatcher, control link management, carrier
// navigation input, setting controls and joystick handlers.
//
// Not built yet: there is no command-port library in this build, so no link, navigation port
// or UDP input can be opened, every sender finds no open link and sends nothing, and the event
// dispatcher only releases the data blocks of the events it receives. The port lists, the
// link-type fields and the setting controls' local effects are in place.
#include "vistrel.h"

#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>

#include "MyAppConfig.h"
#include "QMyEvent.h"

// ---- senders ----------------------------------------------------------------------------------

void Vistrel::SetCommand(uint8_t code, uint8_t, uint8_t, uint8_t, uint8_t) { m_lastCmdCode = code; }
// Only the command code survives the call: SetCommand keeps it in m_lastCmdCode and drops the four
// parameter bytes, so no frame is built or sent.
void Vistrel::SendCommand(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4)
{
    SetCommand(code, p1, p2, p3, p4);
}
void Vistrel::SendCommandXY(uint8_t code, int16_t x, int16_t y)
{
    // Each coordinate is split low byte first. For example, x = 300 (0x012C) gives 0x2C and then
    // 0x01, and y follows in the same order as the last two parameters.
    SetCommand(code, uint8_t(x & 0xFF), uint8_t((x >> 8) & 0xFF), uint8_t(y & 0xFF), uint8_t((y >> 8) & 0xFF));
}
void Vistrel::SendCommandEx(uint8_t, uint16_t, int16_t, int16_t) {}
// The data block and its length are ignored; only the code is recorded, as SetCommand does.
void Vistrel::SendCommandData(uint8_t code, const uint8_t*, int) { m_lastCmdCode = code; }
void Vistrel::SendVarFrame(uint16_t, const uint8_t*, int) {}
void Vistrel::StopCommand(uint8_t) {}
void Vistrel::SendFixedFrame(uint8_t*) {}
void Vistrel::StartSendTimers() {}

void Vistrel::StopSendTimers()
{
    // Ids of 0 or below are taken as no running timer. Both ids are reset to -1 whether or not a
    // timer was killed, so a second call kills nothing.
    if (m_sendTimerId > 0)
        killTimer(m_sendTimerId);
    m_sendTimerId = -1;
    if (m_navTimerId > 0)
        killTimer(m_navTimerId);
    m_navTimerId = -1;
}

void Vistrel::OnSendTimer() {}
void Vistrel::OnNavTimer() {}
void Vistrel::OnPayloadFrame(uint16_t, const uint8_t*, int) {}

// ---- event dispatcher --------------------------------------------------------------------------

bool Vistrel::event(QEvent* e)
{
    // The event types are compared as plain ints, so the application's own event numbers can share
    // the switch with Qt's.
    switch (int(e->type())) {
    case EVT_POD_TELEMETRY:
    case EVT_PAYLOAD_FRAME:
    case EVT_INS_RECORD:
    case EVT_CARRIER_NAV_RECORD: {
        auto* me = static_cast<QMyEvent*>(e);
        // Each of these four events carries a block that is released here and nowhere else in this
        // file. Nulling m_data leaves the event without a pointer to the freed block.
        FreeEventBlock(me->m_data);
        me->m_data = nullptr;
        break;
    }
    case EVT_VIDEO_FRAME: {
        auto* me = static_cast<QMyEvent*>(e);
        // Video frames carry a different record type and go to their own release function, not
        // FreeEventBlock.
        FreeFrameRecord(static_cast<DecodedFrameRecord*>(me->m_data));
        me->m_data = nullptr;
        break;
    }
    case EVT_CMD_BTN_RELEASE:
        // Code 0 names no particular command; here StopCommand does nothing.
        StopCommand(0);
        break;
    default:
        break;
    }
    // Every event, including the ones handled above, still reaches QMainWindow::event, and its
    // result is what the window reports.
    return QMainWindow::event(e);
}

// ---- control link ---------------------------------------------------------------------------

void Vistrel::FillSerialPortCombo(QComboBox* combo)
{
    // The list is rebuilt from nothing. With no ports on the system, the combo ends up empty.
    combo->clear();
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& p : ports)
        combo->addItem(p.portName());
}

void Vistrel::FillBaudRateCombo(QComboBox* combo)
{
    // These entries are appended without clearing and carry only text, no item data, so a second
    // call lists every rate twice.
    combo->addItems({"2400", "4800", "9600", "19200", "38400", "115200", "230400", "460800"});
}

void Vistrel::RefreshSerialPortList()
{
    QComboBox* box = m_uiConnection.cbb_ctrlSerialNo;
    FillSerialPortCombo(box);
    if (MyAppConfig* cfg = AppConfig()) {
        // The configured port is selected only if the system lists it; otherwise the selection
        // stays where filling left it.
        const int at = box->findText(cfg->serial_port);
        if (at >= 0)
            box->setCurrentIndex(at);
    }
}

void Vistrel::OpenSerialPort()
{
    qWarning() << "control serial link: no command-port library in this build";
}

void Vistrel::OnUdpConnect()
{
    qWarning() << "network control link: no command-port library in this build";
}

void Vistrel::OnNetControlUdpChanged(bool checked)
{
    // Both connection-panel controls are usable only while the check box is on.
    m_uiConnection.cbb_ctrlConnLocalPort->setEnabled(checked);
    m_uiConnection.comboBox->setEnabled(checked);
}

void Vistrel::CloseLinkPorts()
{
    // Nothing can be open without the command-port library; the handles read "none".
    m_ctrlHandle = -1;
    m_insSerialHandle = -1;
    m_navUdpHandle = -1;
    m_linkState = LINK_NONE;
}

// ---- carrier navigation input --------------------------------------------------------------------

void Vistrel::on_btn_setting_telemetry_info() {}

void Vistrel::RefreshInsSerialPortList()
{
    // Unlike RefreshSerialPortList, no configured port is looked up, so the selection is whatever
    // filling leaves.
    FillSerialPortCombo(m_uiConnection.cbb_ctrlSerialNo_2);
}

void Vistrel::OpenInsSerialPort()
{
    qWarning() << "navigation serial port: no command-port library in this build";
}

void Vistrel::DecodeInsRecord(const uint8_t*) {}

void Vistrel::OpenNavUdpInput()
{
    qWarning() << "navigation UDP input: no command-port library in this build";
}

// ---- payload commands and setting controls ----------------------------------------------------

void Vistrel::setZoom(int, int) {}
void Vistrel::TrackAtPoint(int16_t, int16_t) {}
void Vistrel::StopTracking() {}
void Vistrel::ToggleTracking() {}
void Vistrel::ZoomStepIn() {}
void Vistrel::ZoomStepOut() {}
void Vistrel::CycleOsd() {}

void Vistrel::on_frame_sel_changed(bool checked)
{
    // The button's caption swaps with the check state, and the combo is shown only when unchecked.
    ui.pushButton_24->setText(checked ? tr("归中") : tr("自动校准"));
    ui.comboBox->setVisible(!checked);
}

// The combo index goes out as a single byte, so an index of -1 (nothing selected) is sent as 255.
void Vistrel::on_clr_changed(int idx) { SendCommand(0x53, 1, uint8_t(idx), 0, 0); StartCmdStopTimer(); }
void Vistrel::on_template_changed(int)
{
    // The index argument is unused; the byte sent is the integer in the selected item's data.
    SendCommand(0x23, uint8_t(ui.comboBox_3->currentData().toInt()), 0, 0, 0);
    StartCmdStopTimer();
}
void Vistrel::on_fog_changed(int idx) { SendCommand(0x4A, uint8_t(idx), 0, 0, 0); StartCmdStopTimer(); }
// The index is read back from comboBox_5 rather than taken from the argument.
void Vistrel::on_dde_changed(int) { SendCommand(0x57, 1, uint8_t(ui.comboBox_5->currentIndex()), 0, 0); StartCmdStopTimer(); }
void Vistrel::on_zh_enable_changed(int idx) { SendCommand(0x21, uint8_t(idx), 0, 0, 0); StartCmdStopTimer(); }
void Vistrel::on_zh_sleep_changed(int idx) { SendCommand(0x22, uint8_t(idx), 0, 0, 0); StartCmdStopTimer(); }
void Vistrel::on_video_mode_changed(int idx) { SendCommand(0x25, uint8_t(idx), 0, 0, 0); StartCmdStopTimer(); }
void Vistrel::on_osd_changed(int idx) { SendCommand(0x37, uint8_t(idx), 0, 0, 0); StartCmdStopTimer(); }
void Vistrel::on_locate_mode_changed(int idx) { SendCommand(0x84, uint8_t(idx), 0, 0, 0); StartCmdStopTimer(); }
// The speed field can be edited only in the first scan mode (index 0).
void Vistrel::on_scan_mode_changed_x(int idx) { ui.lineEdit_14->setEnabled(idx == 0); }
void Vistrel::on_scan_mode_changed_y(int idx) { ui.lineEdit_15->setEnabled(idx == 0); }
// The bool converts to 1 for on and 0 for off.
void Vistrel::on_toggled_ai(bool on) { SendCommand(0x91, on, 0, 0, 0); StartCmdStopTimer(); }
void Vistrel::on_toggled_li(bool on)
{
    SendCommand(0x35, on, 0, 0, 0);
    StartCmdStopTimer();
    ui.lineEdit_211->setEnabled(on);
    ui.pushButton_1571->setEnabled(on);
}
void Vistrel::on_toggled_dzd(bool on) { SendCommand(0x4B, on, 0, 0, 0); StartCmdStopTimer(); }
// The first parameter is always 4; the second is 1 for on and 2 for off.
void Vistrel::on_toggled_dzwx(bool on) { SendCommand(0x41, 4, on ? 1 : 2, 0, 0); StartCmdStopTimer(); }
void Vistrel::on_toggled_auto_track(bool on) { SendCommand(0x95, on, 0, 0, 0); StartCmdStopTimer(); }
void Vistrel::on_toggled_cw(bool on) { SendCommand(0x28, 1, on, 0, 0); StartCmdStopTimer(); }

// ---- joystick ----------------------------------------------------------------------------------

void Vistrel::PollJoystick(const JoystickSettings&) {}
// Button and direction input is accepted and dropped.
void Vistrel::on_js_btn_down_ex(int, bool) {}
void Vistrel::on_js_btn_up_ex(int) {}
void Vistrel::on_js_direction(int, float, bool, bool, float) {}
void Vistrel::on_js_direction_reset(int) {}
