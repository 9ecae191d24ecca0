// Firmware page of the settings dialog: upgrade mode, file choice, start, and the payload's
// status frames. The exchange itself is fwup::Upgrade (firmware_upgrade.cpp).
#include <QCoreApplication>
#include <QDebug>
#include <QFileDialog>
#include <QTextCursor>
#include <QTimer>

#include "LinkState.h"
#include "MyMessageBox.h"
#include "PlayerSettingsDlg.h"
#include "log_view.h"
#include "payload_config.h"
#include "payload_link.h"

bool PlayerSettingsDlg::upgradeLinkOpen()
{
    // A dialog without a host (built alone) has no link to ask and sends nowhere.
    if (!m_link || m_link->GetLinkState() != LINK_NONE)
        return true;
    // Nothing can reach the payload: say so on the page and at once.
    const QString text = tr("控制链路已关闭，请先连接载荷");
    showUpgradeText(text);
    ui.textEdit_3->moveCursor(QTextCursor::End);
    MyMessageBox::information(this, tr("警告"), text, QDialogButtonBox::Ok);
    return false;
}

void PlayerSettingsDlg::enterUpgradeMode()
{
    const uint8_t target = uint8_t(qMax(0, ui.comboBox_11->currentIndex()) + paycfg::kRestartMainBoardUpgrade);
    if (upgradeLinkOpen() && m_link)
        m_link->SendVarFrame(CMD_SYSTEM, &target, 1);
}

void PlayerSettingsDlg::setUpgradeSilenceMs(int ms)
{
    m_upgradeSilenceMs = qMax(1, ms);
    if (m_upgradeSilence->isActive())
        m_upgradeSilence->start(m_upgradeSilenceMs);
}

void PlayerSettingsDlg::endUpgrade()
{
    m_upgradeRunning = false;
    m_upgradeSilent = false;
    m_upgradeHeardAgain = false;
    m_upgradeSilence->stop();
}

void PlayerSettingsDlg::abortUpgrade(const QString& why)
{
    if (!m_upgradeRunning)
        return;
    m_upgrade.Stop();
    if (m_fwFile.isOpen())
        m_fwFile.close();
    endUpgrade();
    m_upgradeCutHere = true;
    showUpgradeText(why);
    ui.textEdit_3->moveCursor(QTextCursor::End);
}

void PlayerSettingsDlg::onPayloadHeard()
{
    if (!m_upgradeRunning)
        return;
    // Back after a gap in everything the payload sends (a restart, a link that lost it), or
    // after its silence was told.
    const bool back = m_upgradeSilent || (m_upgradeLastHeard.isValid() && m_upgradeLastHeard.elapsed() >= kPayloadGapMs);
    m_upgradeLastHeard.start();
    if (!back || m_upgradeHeardAgain)
        return;
    // If it still holds the upgrade it asks for the next block at once; if not (it restarted),
    // it asks for nothing and the upgrade ends shortly, with that cause.
    m_upgradeHeardAgain = true;
    m_upgradeSilence->start(qMin(kHeardAgainMs, m_upgradeSilenceMs));
}

void PlayerSettingsDlg::onControlLinkClosed(int, bool failed)
{
    if (!m_upgradeRunning)
        return;
    // Nothing more reaches the payload: the transfer ends here and the page says where.
    const QString where = QString::asprintf("%d/%d", m_upgrade.Counter(), m_upgrade.BlockCount());
    abortUpgrade(failed ? tr("升级已中断：与载荷的连接已断开（%1），请重新连接后重新升级").arg(where)
                        : tr("升级已中断：控制链路已关闭（%1），请重新连接后重新升级").arg(where));
}

void PlayerSettingsDlg::onUpgradeSilence()
{
    if (!m_upgradeRunning)
        return;
    if (m_upgradeHeardAgain) {
        const QString where = QString::asprintf("%d/%d", m_upgrade.Counter(), m_upgrade.BlockCount());
        abortUpgrade(tr("升级已中断：载荷已恢复应答但未继续升级（%1），载荷可能已重启，请重新进入升级模式后重新升级")
                         .arg(where));
        return;
    }
    m_upgradeSilent = true;
    // The payload paces the transfer and has fallen silent (gone, or a link that lost it). The
    // transfer is kept: a payload that speaks again is answered as before.
    const QString where = QString::asprintf("%d/%d", m_upgrade.Counter(), m_upgrade.BlockCount());
    showUpgradeText(tr("升级停止：载荷%1秒无应答（%2），请检查连接；载荷恢复应答后继续")
                        .arg(m_upgradeSilenceMs / 1000.0, 0, 'g', 3).arg(where));
    ui.textEdit_3->moveCursor(QTextCursor::End);
}

void PlayerSettingsDlg::selectFirmwareFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("选择综控程序升级文件"), QString(), "Firmware (*.bin)");
    ui.lineEdit_9->setText(path);
}

void PlayerSettingsDlg::sendUpgradeStep(const fwup::Bytes& step)
{
    if (m_link && !step.empty())
        m_link->SendVarFrame(CMD_FW_UPGRADE, step.data(), int(step.size()));
}

void PlayerSettingsDlg::showUpgradeText(const QString& text)
{
    AppendLogText(ui.textEdit_3, text + "\n");
    ui.label_73->setText(text);
}

void PlayerSettingsDlg::startFirmwareUpgrade()
{
    const QString path = ui.lineEdit_9->text();
    if (path.isEmpty()) {
        // Said on the page and at once, as a closed link is.
        const QString text = tr("未选择升级文件，请先选择升级文件");
        showUpgradeText(text);
        MyMessageBox::information(this, tr("警告"), text, QDialogButtonBox::Ok);
        return;
    }
    if (!upgradeLinkOpen())
        return;
    if (m_link)
        m_link->StopSendTimers();
    m_upgrade.Stop();
    endUpgrade();
    if (m_fwFile.isOpen())
        m_fwFile.close();
    m_fwFile.setFileName(path);
    if (!m_fwFile.open(QIODevice::ReadOnly)) {
        qWarning() << "firmware file cannot be opened:" << path;
        showUpgradeText(tr("升级文件无法打开：%1").arg(m_fwFile.errorString()));
        return;
    }
    QFile* file = &m_fwFile;
    auto reader = [file](uint64_t offset, uint8_t* dst, int max) -> int {
        if (!file->isOpen() || !file->seek(qint64(offset)))
            return -1;
        return int(file->read(reinterpret_cast<char*>(dst), max));
    };
    const QByteArray name = path.toLatin1();
    fwup::Bytes step1;
    const uint8_t module = uint8_t(qMax(0, ui.comboBox_11->currentIndex()));
    switch (m_upgrade.Start(module, std::string(name.constData(), size_t(name.size())), uint64_t(m_fwFile.size()),
                            reader, &step1)) {
    case fwup::Upgrade::Started:
        m_upgradeRunning = true;
        m_upgradeCutHere = false;
        m_upgradeLastHeard.start();
        m_upgradeSilence->start(m_upgradeSilenceMs);
        sendUpgradeStep(step1);
        return;
    case fwup::Upgrade::NameTooLong:
        showUpgradeText(tr("升级文件名过长（最多%1字节），请改名后重试").arg(fwup::kMaxFileNameBytes));
        break;
    case fwup::Upgrade::FileTooLarge:
        showUpgradeText(tr("升级文件过大（最多%1帧），无法升级").arg(fwup::kMaxBlocks));
        break;
    }
    m_fwFile.close();
}

void PlayerSettingsDlg::onFirmwareStatus(const unsigned char* body, int length)
{
    const uint8_t module = uint8_t(qMax(0, ui.comboBox_11->currentIndex()));
    const fwup::Reaction r = m_upgrade.OnStatus(body, length, module);
    if (r.parsed)
        qDebug("vkdbg**state = %d", r.state);
    if (r.problem != fwup::kNoProblem)
        qWarning("firmware upgrade: %s (state %d, %d bytes)", fwup::ProblemText(r.problem), r.state, length);

    if (r.state == fwup::kNameRight)
        sendUpgradeStep(r.send);
    if (r.showText)
        showUpgradeText(QCoreApplication::translate("PlayerSettingsDlg", fwup::StateText(r.state)));
    // A request the program cannot serve ends a running upgrade at once, told with its cause: the
    // payload waits for an answer that will not come, and would otherwise be taken for silent.
    const QString where = QString::asprintf("%d/%d", m_upgrade.Counter(), m_upgrade.BlockCount());
    switch (r.problem) {
    case fwup::kNotRunning:
        // Requests still on their way when the station ended the upgrade keep its reason shown.
        if (!m_upgradeCutHere)
            showUpgradeText(tr("未在升级中，请重新开始升级"));
        break;
    case fwup::kReadFailed:
        abortUpgrade(tr("升级已中断：升级文件读取失败（%1），请重新开始升级").arg(where));
        break;
    case fwup::kBlockOutOfRange:
        abortUpgrade(tr("升级已中断：载荷请求无效，请求的帧号%1超出总帧数%2，请重新进入升级模式后重新升级")
                         .arg(length >= 4 ? int(body[2] | (body[3] << 8)) : -1)
                         .arg(m_upgrade.BlockCount()));
        break;
    case fwup::kBlockReportShort:
        abortUpgrade(tr("升级已中断：载荷应答无效（%1，%2），请重新进入升级模式后重新升级").arg(tr("状态6缺少帧号"), where));
        break;
    case fwup::kTooShort:
    case fwup::kUnknownState:
        // No request: the payload may go on. Said at once, so that a payload that then falls
        // silent is seen to have answered so.
        if (m_upgradeRunning)
            showUpgradeText(tr("载荷应答无效（%1），已忽略")
                                .arg(r.problem == fwup::kTooShort ? tr("状态帧过短") : tr("未知状态%1").arg(r.state)));
        break;
    default:
        break;
    }
    ui.textEdit_3->moveCursor(QTextCursor::End);

    if (r.progress) {
        ui.label_72->setText(QString::asprintf("%d/%d", r.counter, r.count));
        ui.progressBar->setMaximum(r.count);
        ui.progressBar->setValue(r.counter);
    }
    if (r.sentBlock >= 0) {
        sendUpgradeStep(r.send);
        qDebug("vkdbg**send frame = %d, send size = %d, read size = %d", r.sentBlock, int(r.send.size()), r.readSize);
    }
    if (r.closeFile)
        m_fwFile.close();
    if (m_upgradeRunning && r.parsed) {
        m_upgradeSilent = false;
        m_upgradeHeardAgain = false;
        // The payload's last word on this upgrade: refused, failed, aborted or done.
        switch (r.state) {
        case fwup::kNameWrong:
        case fwup::kTotalsWrong:
        case fwup::kVerifyFailed:
        case fwup::kSuccess:
        case fwup::kOutOfOrder:
        case fwup::kDataCheckFailed:
            endUpgrade();
            break;
        default:
            m_upgradeSilence->start(m_upgradeSilenceMs);
            break;
        }
    }
    if (r.success) {
        MyMessageBox::information(this, tr("提示"), tr("升级成功，重启生效！"), QDialogButtonBox::Ok);
        m_upgrade.SuccessAcknowledged();
    }
}
