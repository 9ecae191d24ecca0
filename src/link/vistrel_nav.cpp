// Carrier navigation input of the main window: typed into the set-telemetry panel, read from
// an external inertial navigation unit on a second serial port, decoded into the record that
// the outbound frames carry.
#include "vistrel.h"

#include "ins_nav.h"
#include "MyMessageBox.h"
#include "QMapWidget.h"
#include "typed_fields.h"

#include <QDebug>


void Vistrel::on_btn_setting_telemetry_info()
{
    // All or nothing: a field refused (named in a box) leaves the record as it was.
    const Ui_ui_telemetry_info& f = m_uiTelemetryInfo;
    double pitch, roll, heading, altitude, lon, lat, ground, north, east, satellites;
    if (!m_typedFields->readAll({{f.lineEdit, &pitch}, {f.lineEdit_2, &roll}, {f.lineEdit_3, &heading},
                                 {f.lineEdit_4, &altitude}, {f.lineEdit_5, &lon}, {f.lineEdit_6, &lat},
                                 {f.lineEdit_8, &ground}, {f.lineEdit_9, &north}, {f.lineEdit_7, &east},
                                 {f.lineEdit_10, &satellites}}))
        return;
    CarrierNavRecord nav = CarrierNavRecord::Read(m_link->m_carrierNav);
    nav.pitch = int16_t(pitch);
    nav.roll = int16_t(roll);
    nav.altitude = int16_t(altitude);
    nav.groundSpeed = int16_t(ground);
    nav.northSpeed = int16_t(north);
    nav.eastSpeed = int16_t(east);
    nav.satellites = uint8_t(satellites);
    // Within the fields' ranges none of these refuses.
    if (!wire::HeadingToInt16(float(heading), &nav.heading) || !wire::DegreesToE7(lon, 180.0, &nav.longitude)
        || !wire::DegreesToE7(lat, 90.0, &nav.latitude))
        return;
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
