// The line edits of the main form, the set-telemetry panel and the connection panel: each number
// field with the label that names it, the values it takes and the buttons that read it; the
// other line edits with what they hold.
#include "vistrel.h"

#include "MyAppConfig.h"
#include "typed_fields.h"


void Vistrel::RegisterTypedFields()
{
    using typed::Rule;
    using typed::Wire;
    auto* f = m_typedFields = new TypedFields(this);
    Ui_VistrelClass& u = ui;

    // Control page: the servo speed's top (the slider's range, which the direction buttons send
    // in frame mode). The guidance angles, in 0.01 degree: an azimuth and a pitch of the
    // gimbal's axes, each within its circle.
    f->add(u.lineEdit_3, u.label_29, Rule::Setting(1, MyAppConfig::kMaxServoSpeed),
           {u.pushButton_115, u.pushButton_114, u.pushButton_113, u.pushButton_112});
    f->add(u.lineEdit, u.label_34, Rule::Scaled(100.0f, -180, 180, Wire::I16, "°"), {u.pushButton_26, u.pushButton_25});
    f->add(u.lineEdit_2, u.label_35, Rule::Scaled(100.0f, -180, 180, Wire::I16, "°"), {u.pushButton_26, u.pushButton_25});

    // Extended page.
    for (QLineEdit* octet : {u.lineEdit_4, u.lineEdit_5, u.lineEdit_16, u.lineEdit_19})
        f->add(octet, u.label_105, Rule::Byte(), {u.pushButton_110});
    f->add(u.lineEdit_24, u.label_106, Rule::Byte(), {u.pushButton_161});
    // The template's size in pixels, one byte each: at least one pixel.
    f->add(u.lineEdit_6, u.label_111, Rule::Int(1, 255, Wire::U8, " px"), {u.pushButton_153});
    f->add(u.lineEdit_7, u.label_112, Rule::Int(1, 255, Wire::U8, " px"), {u.pushButton_153});
    // The region of interest: a pixel of the picture.
    f->add(u.lineEdit_9, u.label_113, Rule::PictureX(Wire::I16), {u.pushButton_150});
    f->add(u.lineEdit_8, u.label_114, Rule::PictureY(Wire::I16), {u.pushButton_150});
    // Scans in whole degrees: a centre within its axis's circle, a range (the sweep's width)
    // from nothing to a whole turn.
    f->add(u.lineEdit_12, u.label_117, Rule::Int(-180, 180, Wire::I16, "°"), {u.pushButton_155});
    f->add(u.lineEdit_13, u.label_118, Rule::Int(0, 360, Wire::I16, "°"), {u.pushButton_155});
    f->add(u.lineEdit_11, u.label_115, Rule::Int(-180, 180, Wire::I16, "°"), {u.pushButton_152});
    f->add(u.lineEdit_10, u.label_116, Rule::Int(0, 360, Wire::I16, "°"), {u.pushButton_152});
    // Scan speeds, signed by their direction: ten times the speed in 15 bits of the scan word.
    f->add(u.lineEdit_14, u.label_119, Rule::Int(-1638, 1638, Wire::None, " °/s"), {u.pushButton_156});
    f->add(u.lineEdit_15, u.label_120, Rule::Int(-1638, 1638, Wire::None, " °/s"), {u.pushButton_156});
    // The second scan group: an angle of the circle either way, a speed not below 0 and no
    // faster than the scan word's.
    f->add(u.lineEdit_22, u.label_128, Rule::Int(-360, 360, Wire::I16, "°"), {u.pushButton_162});
    f->add(u.lineEdit_23, u.label_129, Rule::Int(0, 1638, Wire::I16, " °/s"), {u.pushButton_162});
    f->add(u.lineEdit_18, u.label_123, Rule::Longitude(), {u.pushButton_158, u.pushButton_159});
    f->add(u.lineEdit_20, u.label_125, Rule::Latitude(), {u.pushButton_158, u.pushButton_159});
    f->add(u.lineEdit_17, u.label_121, Rule::Altitude(), {u.pushButton_158, u.pushButton_159});
    // A focal length (0.1 mm) and an illumination frequency (0.01 Hz) are above zero; an alarm
    // threshold (0.1 degree Celsius) above absolute zero.
    f->add(u.lineEdit_21, u.label_124, Rule::Scaled(10.0f, 0.1, 3276.7, Wire::I16, " mm"), {u.pushButton_157});
    f->add(u.lineEdit_211, u.label_130, Rule::Scaled(100.0f, 0.01, 327.67, Wire::I16, " Hz"), {u.pushButton_1571});
    f->add(u.lineEdit_212, u.label_131, Rule::Scaled(10.0f, -273.1, 3276.7, Wire::I16, " °C"), {u.pushButton_1572});

    // Set-telemetry panel: the carrier's attitude in 0.01 degree (a pitch of -90..90, a roll
    // and a heading of the circle; a heading of 180..360 is turned into -180..0 as the
    // navigation unit's), its height in metres from the lowest shore to what an int16 holds,
    // its position, its speeds in tenths (the ground speed not below 0, the north and east
    // speeds signed by their direction) and the satellites it counts.
    Ui_ui_telemetry_info& t = m_uiTelemetryInfo;
    QAbstractButton* const set = t.pushButton;
    f->add(t.lineEdit, t.label, Rule::Scaled(100.0f, -90, 90, Wire::I16, "°"), {set});
    f->add(t.lineEdit_2, t.label_2, Rule::Scaled(100.0f, -180, 180, Wire::I16, "°"), {set});
    f->add(t.lineEdit_3, t.label_3, Rule::Float(-180, 360, {}, "°"), {set});
    f->add(t.lineEdit_4, t.label_6, Rule::Int(Rule::kLowestAltitude, 32767, Wire::I16, " m"), {set});
    f->add(t.lineEdit_5, t.label_5, Rule::Double(-180, 180, {Wire::I32, 1e7}, "°"), {set});
    f->add(t.lineEdit_6, t.label_4, Rule::Double(-90, 90, {Wire::I32, 1e7}, "°"), {set});
    f->add(t.lineEdit_8, t.label_7, Rule::Scaled(10.0f, 0, 3276.7, Wire::I16), {set});
    f->add(t.lineEdit_9, t.label_9, Rule::Scaled(10.0f, -3276.7, 3276.7, Wire::I16), {set});
    f->add(t.lineEdit_7, t.label_8, Rule::Scaled(10.0f, -3276.7, 3276.7, Wire::I16), {set});
    f->add(t.lineEdit_10, t.label_10, Rule::Byte(), {set});

    // Connection panel: the ports the video windows open (UDP stream types) and the network
    // control link's ports (the local one 0: the system's choice).
    Ui_ui_connection& c = m_uiConnection;
    f->add(c.le_ctrlVideoIpPort1, c.label_34, Rule::Setting(1, 65535), {c.pushButton_22});
    f->add(c.le_ctrlVideoIpPort2, c.label_35, Rule::Setting(1, 65535), {c.pushButton_23});
    f->add(c.cbb_ctrlConnIpPort, c.label_43, Rule::Setting(1, 65535), {c.pushButton_26});
    f->add(c.cbb_ctrlConnLocalPort, c.label_45, Rule::Setting(0, 65535), {c.pushButton_26});
    f->addOther(c.le_ctrlVideoIpAddr2, "the stream address of video window 2");
    f->addOther(c.cbb_ctrlConnIpAddr, "the payload's IPv4 address, checked when the link opens");
}
