// The line edits of the main form, the set-telemetry panel and the connection panel: each number
// field with the label that names it, the values it takes and the buttons that read it; the
// other line edits with what they hold.
#include "vistrel.h"

#include "MyAppConfig.h"
#include "typed_fields.h"

#include <cfloat>

void Vistrel::RegisterTypedFields()
{
    using typed::Rule;
    auto* f = m_typedFields = new TypedFields(this);
    Ui_VistrelClass& u = ui;

    // Control page: the servo speed's top (the slider's range, which the direction buttons send
    // in frame mode), the guidance angles in 0.01 degree.
    f->add(u.lineEdit_3, u.label_29, Rule::Int(1, MyAppConfig::kMaxServoSpeed),
           {u.pushButton_115, u.pushButton_114, u.pushButton_113, u.pushButton_112});
    f->add(u.lineEdit, u.label_34, Rule::ScaledInt16(100.0f), {u.pushButton_26, u.pushButton_25});
    f->add(u.lineEdit_2, u.label_35, Rule::ScaledInt16(100.0f), {u.pushButton_26, u.pushButton_25});

    // Extended page.
    for (QLineEdit* octet : {u.lineEdit_4, u.lineEdit_5, u.lineEdit_16, u.lineEdit_19})
        f->add(octet, u.label_105, Rule::Byte(), {u.pushButton_110});
    f->add(u.lineEdit_24, u.label_106, Rule::Byte(), {u.pushButton_161});
    // The template's size in pixels, one byte each: at least one pixel.
    f->add(u.lineEdit_6, u.label_111, Rule::Int(1, 255), {u.pushButton_153});
    f->add(u.lineEdit_7, u.label_112, Rule::Int(1, 255), {u.pushButton_153});
    f->add(u.lineEdit_9, u.label_113, Rule::Int16(), {u.pushButton_150});
    f->add(u.lineEdit_8, u.label_114, Rule::Int16(), {u.pushButton_150});
    f->add(u.lineEdit_12, u.label_117, Rule::Int16(), {u.pushButton_155});
    f->add(u.lineEdit_13, u.label_118, Rule::Int16(), {u.pushButton_155});
    f->add(u.lineEdit_11, u.label_115, Rule::Int16(), {u.pushButton_152});
    f->add(u.lineEdit_10, u.label_116, Rule::Int16(), {u.pushButton_152});
    // Scan speeds: ten times the speed in 15 bits of the scan word.
    f->add(u.lineEdit_14, u.label_119, Rule::Int(-1638, 1638), {u.pushButton_156});
    f->add(u.lineEdit_15, u.label_120, Rule::Int(-1638, 1638), {u.pushButton_156});
    f->add(u.lineEdit_22, u.label_128, Rule::Int16(), {u.pushButton_162});
    f->add(u.lineEdit_23, u.label_129, Rule::Int16(), {u.pushButton_162});
    f->add(u.lineEdit_18, u.label_123, Rule::Longitude(), {u.pushButton_158, u.pushButton_159});
    f->add(u.lineEdit_20, u.label_125, Rule::Latitude(), {u.pushButton_158, u.pushButton_159});
    f->add(u.lineEdit_17, u.label_121, Rule::Altitude(), {u.pushButton_158, u.pushButton_159});
    // A focal length (0.1 mm) and an illumination frequency (0.01 Hz) are above zero.
    f->add(u.lineEdit_21, u.label_124, Rule::Scaled(10.0f, 1, 32767), {u.pushButton_157});
    f->add(u.lineEdit_211, u.label_130, Rule::Scaled(100.0f, 1, 32767), {u.pushButton_1571});
    f->add(u.lineEdit_212, u.label_131, Rule::ScaledInt16(10.0f), {u.pushButton_1572});

    // Set-telemetry panel: angles in 0.01 degree, speeds in 0.1 m/s; the heading turns into
    // +-180 degrees where it does not fit (as the navigation unit's).
    Ui_ui_telemetry_info& t = m_uiTelemetryInfo;
    QAbstractButton* const set = t.pushButton;
    f->add(t.lineEdit, t.label, Rule::ScaledInt16(100.0f), {set});
    f->add(t.lineEdit_2, t.label_2, Rule::ScaledInt16(100.0f), {set});
    f->add(t.lineEdit_3, t.label_3, Rule::Float(-FLT_MAX, FLT_MAX), {set});
    f->add(t.lineEdit_4, t.label_6, Rule::Int16(), {set});
    f->add(t.lineEdit_5, t.label_5, Rule::Double(-180, 180), {set});
    f->add(t.lineEdit_6, t.label_4, Rule::Double(-90, 90), {set});
    f->add(t.lineEdit_8, t.label_7, Rule::ScaledInt16(10.0f), {set});
    f->add(t.lineEdit_9, t.label_9, Rule::ScaledInt16(10.0f), {set});
    f->add(t.lineEdit_7, t.label_8, Rule::ScaledInt16(10.0f), {set});
    f->add(t.lineEdit_10, t.label_10, Rule::Byte(), {set});

    // Connection panel: the ports the video windows open (UDP stream types) and the network
    // control link's ports (the local one 0: the system's choice).
    Ui_ui_connection& c = m_uiConnection;
    f->add(c.le_ctrlVideoIpPort1, c.label_34, Rule::Int(1, 65535), {c.pushButton_22});
    f->add(c.le_ctrlVideoIpPort2, c.label_35, Rule::Int(1, 65535), {c.pushButton_23});
    f->add(c.cbb_ctrlConnIpPort, c.label_43, Rule::Int(1, 65535), {c.pushButton_26});
    f->add(c.cbb_ctrlConnLocalPort, c.label_45, Rule::Int(0, 65535), {c.pushButton_26});
    f->addOther(c.le_ctrlVideoIpAddr2, "the stream address of video window 2");
    f->addOther(c.cbb_ctrlConnIpAddr, "the payload's IPv4 address, checked when the link opens");
}
