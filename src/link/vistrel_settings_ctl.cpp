// Setting controls of the control pages (combos and switches), the zoom, tracking and OSD
// shortcuts; the commands they start end by the payload link's stop timers.
#include "vistrel.h"

#include <QDebug>

#include "MyAppConfig.h"

namespace {

// Step counter of the OSD shortcut, shared by the whole run.
int g_osdStep = -1;

// The mouse wheel, as the input its zoom steps are built for.
const char g_wheelHolder = 0;

}  // namespace

void Vistrel::StartCmdStopTimer()
{
    // The stop timer itself lives in the payload link object; this only forwards the request.
    m_link->StartCmdStopTimer();
}

void Vistrel::SendSettingCommand(uint8_t code, uint8_t p1, uint8_t p2)
{
    // The last two parameter bytes are always zero. Starting the stop timer straight after the
    // send is what ends each setting command.
    SendCommand(code, p1, p2, 0, 0);
    StartCmdStopTimer();
}

void Vistrel::on_frame_sel_changed(bool checked)
{
    ui.pushButton_24->setText(checked ? tr("归中") : tr("自动校准"));
    ui.comboBox->setVisible(!checked);
}

void Vistrel::on_clr_changed(int idx)
{
    // A colour index of 2 goes out as code 0x53 with parameters 1, 2, 0, 0.
    SendSettingCommand(0x53, 1, static_cast<uint8_t>(idx));
}

void Vistrel::on_template_changed(int /*idx*/)
{
    // The index argument is unused; the byte is the integer in the selected item's data, truncated
    // to 8 bits.
    SendSettingCommand(0x23, static_cast<uint8_t>(ui.comboBox_3->currentData().toInt()));
}

void Vistrel::on_fog_changed(int idx)
{
    SendSettingCommand(0x4A, static_cast<uint8_t>(idx));
}

void Vistrel::on_dde_changed(int /*idx*/)
{
    // As in on_template_changed, the argument is ignored and the combo is read directly.
    SendSettingCommand(0x57, 1, static_cast<uint8_t>(ui.comboBox_5->currentIndex()));
}

void Vistrel::on_zh_enable_changed(int idx)
{
    SendSettingCommand(0x21, static_cast<uint8_t>(idx));
}

void Vistrel::on_zh_sleep_changed(int idx)
{
    SendSettingCommand(0x22, static_cast<uint8_t>(idx));
}

void Vistrel::on_video_mode_changed(int idx)
{
    SendSettingCommand(0x25, static_cast<uint8_t>(idx));
}

void Vistrel::on_osd_changed(int idx)
{
    SendSettingCommand(0x37, static_cast<uint8_t>(idx));
}

void Vistrel::on_locate_mode_changed(int idx)
{
    SendSettingCommand(0x84, static_cast<uint8_t>(idx));
}

void Vistrel::on_scan_mode_changed_x(int idx)
{
    ui.lineEdit_14->setEnabled(idx == 0);
}

void Vistrel::on_scan_mode_changed_y(int idx)
{
    ui.lineEdit_15->setEnabled(idx == 0);
}

void Vistrel::on_toggled_ai(bool bChecked)
{
    SendSettingCommand(0x91, bChecked ? 1 : 0);
}

void Vistrel::on_toggled_li(bool bChecked)
{
    SendSettingCommand(0x35, bChecked ? 1 : 0);
    ui.lineEdit_211->setEnabled(bChecked);
    ui.pushButton_1571->setEnabled(bChecked);
}

void Vistrel::on_toggled_dzd(bool bChecked)
{
    SendSettingCommand(0x4B, bChecked ? 1 : 0);
}

void Vistrel::on_toggled_dzwx(bool bChecked)
{
    // Unlike the other switches, the state rides in the second parameter: 4 then 1 (on) or 2
    // (off).
    SendSettingCommand(0x41, 4, bChecked ? 1 : 2);
}

void Vistrel::on_toggled_auto_track(bool bChecked)
{
    SendSettingCommand(0x95, bChecked ? 1 : 0);
}

void Vistrel::on_toggled_cw(bool bChecked)
{
    SendSettingCommand(0x28, 1, bChecked ? 1 : 0);
}

bool Vistrel::InfraredMainImage() const
{
    // Byte 45 of the pod telemetry selects the image. Values 0 and 3 count as infrared, and any
    // other value does not.
    const uint8_t mode = m_podTelemetry[45];
    return mode == 0 || mode == 3;
}

void Vistrel::setZoom(int win, int cmd)
{
    qDebug("setZoom, win: %d, cmd: %d", win, cmd);
    // Nothing is sent without an open link, or for a window other than 1 or 2.
    if (m_link->GetLinkState() == LINK_NONE)
        return;
    if (win != 1 && win != 2)
        return;
    // The wheel's zoom steps run until their own zoom-stop timer, not the one-shot stop.
    const int code = m_link->Hold(&g_wheelHolder, [this, win, cmd]() {
        // The wheel holder's address serves as the key. Window 1 showing a non-infrared image gets
        // 0x45 with cmd and 7; every other case gets 0x50 with 15 for cmd 1 and 16 otherwise.
        if (win == 1 && !InfraredMainImage())
            SendCommand(0x45, static_cast<uint8_t>(cmd), 7, 0, 0);
        else
            SendCommand(0x50, cmd == 1 ? 15 : 16, 0, 0, 0);
    });
    // The code returned by Hold decides which zoom step this stop timer ends.
    m_link->StartZoomStopTimer(code);
}

void Vistrel::TrackAtPoint(int16_t x, int16_t y)
{
    SendCommandXY(0x3A, x, y);
}

void Vistrel::StopTracking()
{
    SendCommand(0x3B, 0, 0, 0, 0);
    StartCmdStopTimer();
}

void Vistrel::ToggleTracking()
{
    // Tracking starts at point (0, 0), sent as four zero bytes. No stop timer is started here,
    // unlike in StopTracking.
    if (PayloadTracking())
        StopTracking();
    else
        TrackAtPoint(0, 0);
}

void Vistrel::ZoomStepIn()
{
    // Infrared uses 0x50 with 15 (16 for ZoomStepOut); otherwise 0x45 with 1 (2 for out). No stop
    // timer is started.
    if (InfraredMainImage())
        SendCommand(0x50, 15, 0, 0, 0);
    else
        SendCommand(0x45, 1, 0, 0, 0);
}

void Vistrel::ZoomStepOut()
{
    if (InfraredMainImage())
        SendCommand(0x50, 16, 0, 0, 0);
    else
        SendCommand(0x45, 2, 0, 0, 0);
}

void Vistrel::CycleOsd()
{
    // The counter starts at -1, so the first call selects 0. With three items it cycles 0, 1, 2,
    // 0, and it still advances when the combo is empty.
    ++g_osdStep;
    const int n = ui.comboBox_11->count();
    if (n <= 0)
        return;
    // The OSD command is sent directly; the combo's own selection is left unchanged.
    on_osd_changed(g_osdStep % n);
}
