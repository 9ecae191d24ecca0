// The one control link to the payload (serial port, UDP or TCP) and the connection panel's
// port and baud-rate lists.
#include "vistrel.h"

#include "cmdcontrol.h"
#include "link_recv_callbacks.h"
#include "link_reassembly.h"
#include "MyAppConfig.h"
#include "MyMessageBox.h"

#include <QDebug>
#include <QSerialPortInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

const int kBaudRates[] = {2400, 4800, 9600, 19200, 38400, 115200, 230400, 460800};

// How often an open serial or TCP link is checked for a failed device or a closed peer.
constexpr int kLinkWatchMs = 200;

}  // namespace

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
    const int index = combo->findText(configured, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index >= 0 ? index : combo->count() - 1);
}

void Vistrel::OnNetControlUdpChanged(bool checked)
{
    m_uiConnection.cbb_ctrlConnLocalPort->setEnabled(checked);
    m_uiConnection.comboBox->setEnabled(checked);
}

void Vistrel::OnControlLinkOpened(int state)
{
    m_linkState = state;
    // Whatever was built while no link was open stays off the wire: the frame starts idle.
    ResetCmdFrame();
    StartSendTimers();
    if (state == 1 || state == 3) {
        if (!m_linkWatch) {
            m_linkWatch = new QTimer(this);
            m_linkWatch->setTimerType(Qt::CoarseTimer);
            connect(m_linkWatch, &QTimer::timeout, this, &Vistrel::CheckControlLinkAlive);
        }
        m_linkWatch->start(kLinkWatchMs);
    }
}

void Vistrel::CloseControlLink(QPushButton* toggle)
{
    if (m_linkWatch)
        m_linkWatch->stop();
    StopSendTimers();
    close_port(m_ctrlHandle);
    m_ctrlHandle = -1;
    m_linkState = 0;
    if (toggle)
        toggle->setText(tr("连接"));
}

void Vistrel::CheckControlLinkAlive()
{
    // A TCP peer that closed or failed, or a serial device that failed (unplugged), leaves a
    // link on which every send fails: it is shown closed, as the operator would close it.
    const int state = m_linkState;
    if ((state != 1 && state != 3) || cmdcontrol_port_alive(m_ctrlHandle))
        return;
    qWarning() << "control link: the port failed or its peer closed, handle" << m_ctrlHandle;
    CloseControlLink(state == 1 ? m_uiConnection.pushButton_25 : m_uiConnection.pushButton_26);
    UpdateStatusBar();
    MyMessageBox::information(this, tr("警告"), state == 1 ? tr("串口已断开") : tr("TCP连接已断开"));
}

void Vistrel::OpenSerialPort()
{
    if (m_linkState == 1) {
        CloseControlLink(m_uiConnection.pushButton_25);
    } else if (m_linkState == 2 || m_linkState == 3) {
        MyMessageBox::information(this, tr("警告"), tr("请先关闭UDP连接"));
    } else {
        const int baud = m_uiConnection.cbb_ctrlSerialBaudRate->currentData(Qt::UserRole).toInt();
        const QString portName = m_uiConnection.cbb_ctrlSerialNo->currentText();
        const QByteArray port = portName.toUtf8();
        const int handle = initComPort(port.constData(), baud, Cmd_Recv_Callback);
        m_ctrlHandle = handle;
        if (handle >= 0) {
            m_uiConnection.pushButton_25->setText(tr("断开"));
            OnControlLinkOpened(1);
        } else {
            MyMessageBox::information(this, tr("警告"), tr("打开") + portName + tr("失败!"));
        }
    }
    UpdateStatusBar();
}

void Vistrel::OnUdpConnect()
{
    if (m_linkState == 1) {
        MyMessageBox::information(this, tr("警告"), tr("请先关闭串口"));
    } else if (m_linkState == 2 || m_linkState == 3) {
        CloseControlLink(m_uiConnection.pushButton_26);
    } else if (m_uiConnection.radioButton_13->isChecked()) {
        const int localPort = m_uiConnection.cbb_ctrlConnLocalPort->text().toInt();
        const QByteArray localIp = m_uiConnection.comboBox->currentText().toLatin1();
        const int remotePort = m_uiConnection.cbb_ctrlConnIpPort->text().toInt();
        const QByteArray remoteIp = m_uiConnection.cbb_ctrlConnIpAddr->text().toLatin1();
        const int handle = initUdpPort(remoteIp.constData(), remotePort, localIp.constData(), localPort,
                                       Cmd_Recv_Callback);
        m_ctrlHandle = handle;
        if (handle > 0) {
            m_uiConnection.pushButton_26->setText(tr("断开"));
            OnControlLinkOpened(2);
        }
    } else if (!m_tcpConnect) {
        // The connect may take up to its 3 s time-out: it runs on a thread of its own and the
        // window stays responsive; the toggle is disabled until the outcome is known.
        const int port = m_uiConnection.cbb_ctrlConnIpPort->text().toInt();
        const QByteArray ip = m_uiConnection.cbb_ctrlConnIpAddr->text().toLatin1();
        auto result = std::make_shared<std::atomic<int>>(0);
        m_tcpResult = result;
        m_uiConnection.pushButton_26->setEnabled(false);
        m_tcpConnect = QThread::create([ip, port, result] {
            result->store(initTcpPort(ip.constData(), port, Cmd_Recv_Callback));
        });
        connect(m_tcpConnect, &QThread::finished, this, &Vistrel::FinishTcpConnect);
        m_tcpConnect->start();
        return;
    }
    UpdateStatusBar();
}

void Vistrel::FinishTcpConnect()
{
    if (!m_tcpConnect)
        return;
    m_tcpConnect->wait();
    m_tcpConnect->deleteLater();
    m_tcpConnect = nullptr;
    const int handle = m_tcpResult ? m_tcpResult->load() : 0;
    m_tcpResult.reset();
    m_uiConnection.pushButton_26->setEnabled(true);
    if (handle != 0 && m_linkState != 0) {
        // Another link was opened meanwhile: one link at a time.
        close_port(handle);
    } else {
        m_ctrlHandle = handle;
        if (handle != 0) {
            m_uiConnection.pushButton_26->setText(tr("断开"));
            OnControlLinkOpened(3);
        }
    }
    UpdateStatusBar();
}

void Vistrel::OpenNavUdpInput()
{
    if (m_navUdpHandle > 0)
        return;
    const int port = AppConfig() ? AppConfig()->recv_port : 0;
    m_navUdpHandle = initUdpPort("", 0, "", port, OnInsUdpData);
    if (m_navUdpHandle <= 0)
        qWarning() << "navigation UDP input: cannot open local port" << port;
}

void Vistrel::CloseLinkPorts()
{
    if (m_tcpConnect) {
        // A connect under way ends within its time-out; its port is closed with the rest.
        disconnect(m_tcpConnect, nullptr, this, nullptr);
        m_tcpConnect->wait();
        delete m_tcpConnect;
        m_tcpConnect = nullptr;
        if (m_tcpResult && m_tcpResult->load() != 0)
            close_port(m_tcpResult->load());
        m_tcpResult.reset();
    }
    CloseControlLink(nullptr);
    if (m_insSerialHandle >= 0)
        close_port(m_insSerialHandle);
    m_insSerialHandle = -1;
    if (m_navUdpHandle > 0)
        close_port(m_navUdpHandle);
    m_navUdpHandle = -1;
}
