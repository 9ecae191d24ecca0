// The connection panel's side of the control link (serial port, UDP or TCP: opened and closed
// by the payload link) and its port and baud-rate lists.
#include "vistrel.h"

#include "MyAppConfig.h"
#include "MyMessageBox.h"
#include "PlayerSettingsDlg.h"
#include "cmdcontrol.h"
#include "typed_fields.h"

#include <QDebug>
#include <QLabel>
#include <QSerialPortInfo>

namespace {

const int kBaudRates[] = {2400, 4800, 9600, 19200, 38400, 115200, 230400, 460800};

// A dotted IPv4 address, four decimal parts of 0..255 ("19150" or a host name is none: the
// command ports take numeric IPv4 addresses only).
bool IsIpv4Address(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

// A field's caption without its colon ("设备IP：" -> "设备IP").
QString CaptionOf(const QLabel* label)
{
    QString t = label->text().trimmed();
    while (t.endsWith(QChar(0xFF1A)) || t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return t.trimmed();
}

}  // namespace

void Vistrel::RefuseLinkField(const QLabel* caption, const QString& text)
{
    MyMessageBox::information(this, tr("警告"),
                              tr("%1“%2”无效，未连接。").arg(CaptionOf(caption), text.trimmed()));
}

void Vistrel::FillSerialPortCombo(QComboBox* combo)
{
    combo->clear();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        combo->addItem(info.portName());
}

void Vistrel::FillBaudRateCombo(QComboBox* combo)
{
    for (int rate : kBaudRates)
        combo->addItem(QString::number(rate), rate);
}

void Vistrel::RefreshSerialPortList()
{
    QComboBox* combo = m_uiConnection.cbb_ctrlSerialNo;
    combo->clear();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        combo->addItem(info.portName());
        qDebug() << info.serialNumber();
    }
    const QString configured = AppConfig() ? AppConfig()->serial_port : QString();
    int index = combo->findText(configured, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The system's list holds the ports of serial devices; a configured port that is there as a
    // device all the same (a pseudo-terminal or a virtual port) is offered too, first.
    if (index < 0 && cmdcontrol_serial_port_exists(configured.toUtf8().constData())) {
        combo->insertItem(0, configured);
        index = 0;
    }
    combo->setCurrentIndex(index >= 0 ? index : combo->count() - 1);
}

void Vistrel::OnNetControlUdpChanged(bool checked)
{
    m_uiConnection.cbb_ctrlConnLocalPort->setEnabled(checked);
    m_uiConnection.comboBox->setEnabled(checked);
}

bool Vistrel::IsSendSingle() const
{
    return m_settingsDlg && m_settingsDlg->isSendSingle();
}

void Vistrel::CloseControlLink(QPushButton* toggle)
{
    m_link->CloseControlLink();
    if (toggle)
        toggle->setText(tr("连接"));
}

void Vistrel::OnControlLinkLost(int state)
{
    // The link closed itself (failed device or closed peer): shown closed, as the operator
    // would close it.
    QPushButton* toggle = state == LINK_SERIAL ? m_uiConnection.pushButton_25 : m_uiConnection.pushButton_26;
    toggle->setText(tr("连接"));
    UpdateStatusBar();
    MyMessageBox::information(this, tr("警告"), state == LINK_SERIAL ? tr("串口已断开") : tr("TCP连接已断开"));
}

void Vistrel::OpenSerialPort()
{
    const int state = m_link->GetLinkState();
    if (state == LINK_SERIAL) {
        CloseControlLink(m_uiConnection.pushButton_25);
    } else if (state == LINK_UDP || state == LINK_TCP || m_link->TcpConnecting()) {
        // A TCP connect under way is the network link already: one control link at a time.
        MyMessageBox::information(this, tr("警告"), tr("请先关闭UDP连接"));
    } else {
        const int baud = m_uiConnection.cbb_ctrlSerialBaudRate->currentData(Qt::UserRole).toInt();
        const QString portName = m_uiConnection.cbb_ctrlSerialNo->currentText();
        if (m_link->OpenSerial(portName.toUtf8(), baud))
            m_uiConnection.pushButton_25->setText(tr("断开"));
        else
            MyMessageBox::information(this, tr("警告"), tr("打开") + portName + tr("失败!"));
    }
    UpdateStatusBar();
}

void Vistrel::OnUdpConnect()
{
    const int state = m_link->GetLinkState();
    if (state == LINK_SERIAL) {
        MyMessageBox::information(this, tr("警告"), tr("请先关闭串口"));
    } else if (state == LINK_UDP || state == LINK_TCP) {
        CloseControlLink(m_uiConnection.pushButton_26);
    } else if (m_link->TcpConnecting()) {
        return;  // its outcome decides (FinishTcpConnect)
    } else {
        // Only what can be sent to: the payload's address and port (both kinds), and for UDP the
        // local address (empty: every address) and port (0: the system's choice). A field that
        // is none is named in a box and nothing opens.
        Ui_ui_connection& c = m_uiConnection;
        const bool udp = c.radioButton_13->isChecked();
        const QString remoteIpText = c.cbb_ctrlConnIpAddr->text();
        double typedPort = 0;
        if (!IsIpv4Address(remoteIpText))
            return RefuseLinkField(c.label_42, remoteIpText);
        if (!m_typedFields->read(c.cbb_ctrlConnIpPort, &typedPort))
            return;
        const int remotePort = int(typedPort);
        const QByteArray remoteIp = remoteIpText.trimmed().toLatin1();
        if (udp) {
            const QString localIpText = c.comboBox->currentText().trimmed();
            if (!localIpText.isEmpty() && !IsIpv4Address(localIpText))
                return RefuseLinkField(c.label_46, localIpText);
            if (!m_typedFields->read(c.cbb_ctrlConnLocalPort, &typedPort))
                return;
            const int localPort = int(typedPort);
            if (m_link->OpenUdp(remoteIp, remotePort, localIpText.toLatin1(), localPort)) {
                c.pushButton_26->setText(tr("断开"));
            } else {
                UpdateStatusBar();
                MyMessageBox::information(this, tr("警告"),
                                          tr("UDP端口打开失败（本地端口%1）!").arg(localPort));
                return;
            }
        } else {
            // The connect may take up to its 3 s time-out: it runs on a thread of its own and
            // the window stays responsive; the toggle is disabled until the outcome is known.
            m_tcpTarget = QStringLiteral("%1:%2").arg(QString::fromLatin1(remoteIp)).arg(remotePort);
            c.pushButton_26->setEnabled(false);
            m_link->StartTcpConnect(remoteIp, remotePort);
            return;
        }
    }
    UpdateStatusBar();
}

void Vistrel::FinishTcpConnect(bool opened)
{
    m_uiConnection.pushButton_26->setEnabled(true);
    if (opened)
        m_uiConnection.pushButton_26->setText(tr("断开"));
    UpdateStatusBar();
    // Refused, unreachable or timed out: told like a serial port that does not open.
    if (!opened)
        MyMessageBox::information(this, tr("警告"), tr("TCP连接%1失败!").arg(m_tcpTarget));
}

void Vistrel::CloseLinkPorts()
{
    m_link->CloseLinkPorts();
}
