// Carrier navigation input of the main window: typed into the set-telemetry panel, read from
// an external inertial navigation unit on a second serial port, decoded into the record that
// the outbound frames carry.
#include "vistrel.h"

#include "ins_nav.h"
#include "MyMessageBox.h"
#include "QMapWidget.h"
#include "typed_values.h"

#include <QDebug>


void Vistrel::on_btn_setting_telemetry_info()
{
    const Ui_ui_telemetry_info& f = m_uiTelemetryInfo;
    TypedNavInput in;
    in.pitch = typed::FloatOf(f.lineEdit->text());
    in.roll = typed::FloatOf(f.lineEdit_2->text());
    in.heading = typed::FloatOf(f.lineEdit_3->text());
    in.altitude = typed::WideIntOf(f.lineEdit_4->text());
    in.longitude = typed::DoubleOf(f.lineEdit_5->text());
    in.latitude = typed::DoubleOf(f.lineEdit_6->text());
    in.groundSpeed = typed::FloatOf(f.lineEdit_8->text());
    in.northSpeed = typed::FloatOf(f.lineEdit_9->text());
    in.eastSpeed = typed::FloatOf(f.lineEdit_7->text());
    in.satellites = typed::WideIntOf(f.lineEdit_10->text());
    CarrierNavRecord nav = CarrierNavRecord::Read(m_link->m_carrierNav);
    const int refused = ApplyTypedNav(in, &nav);
    nav.Write(m_link->m_carrierNav);  // as it was when a value is refused (all or nothing)
    if (refused == 0)
        return;
    // The first refused field in the panel's order is named.
    struct Caption {
        int field;
        const char* text;  // marked for lupdate, translated at the refusal
    };
    const Caption captions[] = {
        {kTypedPitch, QT_TR_NOOP("俯仰角：")},      {kTypedRoll, QT_TR_NOOP("滚转角：")},
        {kTypedHeading, QT_TR_NOOP("航向角：")},    {kTypedAltitude, QT_TR_NOOP("高度：")},
        {kTypedLongitude, QT_TR_NOOP("经度：")},    {kTypedLatitude, QT_TR_NOOP("纬度：")},
        {kTypedGround, QT_TR_NOOP("地速：")},       {kTypedNorth, QT_TR_NOOP("北向速度：")},
        {kTypedEast, QT_TR_NOOP("东向速度：")},     {kTypedSatellites, QT_TR_NOOP("定位星数：")},
    };
    for (const Caption& c : captions) {
        if (refused & c.field) {
            MyMessageBox::information(this, tr("警告"), tr("输入值超出范围：") + tr(c.text));
            return;
        }
    }
}

void Vistrel::RefreshInsSerialPortList()
{
    FillSerialPortCombo(m_uiConnection.cbb_ctrlSerialNo_2);
}

void Vistrel::OpenInsSerialPort()
{
    if (m_link->InsSerialOpen()) {
        m_link->CloseInsSerial();
        m_uiConnection.pushButton_28->setText(tr("连接"));
        return;
    }
    const QString portName = m_uiConnection.cbb_ctrlSerialNo_2->currentText();
    const int baud = m_uiConnection.cbb_ctrlSerialBaudRate_2->currentData(Qt::UserRole).toInt();
    if (!m_link->OpenInsSerial(portName.toUtf8(), baud)) {
        MyMessageBox::information(this, tr("警告"), tr("打开") + portName + tr("失败!"));
        return;
    }
    m_uiConnection.pushButton_28->setText(tr("断开"));
}

void Vistrel::DecodeInsRecord(const uint8_t* record)
{
    const InsDecoded d = DecodeInsRecordValues(record);
    d.nav.Write(m_link->m_carrierNav);
    if (d.invalidFields)
        qWarning() << "navigation unit record:" << d.invalidFields << "fields out of range, sent as 0";
    for (QMapWidget* map : {m_mapBottom, m_mapMain}) {
        if (map)
            map->updateAircraft(d.lonDeg, d.latDeg, d.altM, d.headingDeg);
    }
}
