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
    Ui_ui_telemetry_info& f = m_uiTelemetryInfo;
    int16_t pitch = 0, roll = 0, heading = 0, alt = 0, ground = 0, north = 0, east = 0;
    int32_t lon = 0, lat = 0;
    uint8_t sats = 0;
    struct Check {
        bool ok;
        const char* caption; // marked for lupdate, translated at the refusal
    };
    const Check checks[] = {
        {typed::ScaledInt16Of(f.lineEdit->text(), 100.0f, &pitch), QT_TR_NOOP("俯仰角：")},
        {typed::ScaledInt16Of(f.lineEdit_2->text(), 100.0f, &roll), QT_TR_NOOP("滚转角：")},
        {typed::ScaledInt16Of(f.lineEdit_3->text(), 100.0f, &heading), QT_TR_NOOP("航向角：")},
        {typed::Int16Of(f.lineEdit_4->text(), &alt), QT_TR_NOOP("高度：")},
        {typed::GeoDegreesOf(f.lineEdit_5->text(), 180.0, &lon), QT_TR_NOOP("经度：")},
        {typed::GeoDegreesOf(f.lineEdit_6->text(), 90.0, &lat), QT_TR_NOOP("纬度：")},
        {typed::ScaledInt16Of(f.lineEdit_8->text(), 10.0f, &ground), QT_TR_NOOP("地速：")},
        {typed::ScaledInt16Of(f.lineEdit_9->text(), 10.0f, &north), QT_TR_NOOP("北向速度：")},
        {typed::ScaledInt16Of(f.lineEdit_7->text(), 10.0f, &east), QT_TR_NOOP("东向速度：")},
        {typed::ByteOf(f.lineEdit_10->text(), &sats), QT_TR_NOOP("定位星数：")},
    };
    for (const Check& c : checks) {
        if (!c.ok) {
            // Nothing of the record changes while one value is refused.
            MyMessageBox::information(this, tr("警告"), tr("输入值超出范围：") + tr(c.caption));
            return;
        }
    }
    CarrierNavRecord nav = CarrierNavRecord::Read(m_link->m_carrierNav);
    nav.pitch = pitch;
    nav.roll = roll;
    nav.heading = heading;
    nav.longitude = lon;
    nav.latitude = lat;
    nav.satellites = sats;
    nav.altitude = alt;
    nav.northSpeed = north;
    nav.eastSpeed = east;
    nav.groundSpeed = ground;
    nav.Write(m_link->m_carrierNav);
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
