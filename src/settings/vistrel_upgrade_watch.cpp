// A firmware upgrade seen from the main window: the status bar shows it while it runs (the
// settings dialog may be closed meanwhile), and closing the station asks first, since a close
// cuts the transfer and leaves the payload's module part-written.
#include "vistrel.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QStatusBar>

#include "MyMessageBox.h"
#include "PlayerSettingsDlg.h"

void Vistrel::ShowUpgradeInStatusBar()
{
    const bool running = m_settingsDlg && m_settingsDlg->upgradeRunning();
    if (!running) {
        if (m_statusLabelUpgrade)
            m_statusLabelUpgrade->hide();
        return;
    }
    if (!m_statusLabelUpgrade) {
        m_statusLabelUpgrade = new QLabel(this);
        m_statusLabelUpgrade->setObjectName(QStringLiteral("m_statusLabelUpgrade"));
        statusBar()->addPermanentWidget(m_statusLabelUpgrade, 0);
    }
    const fwup::Upgrade& u = m_settingsDlg->firmwareUpgrade();
    // Stopped for want of an answer (the page says so): not shown as running.
    const QString text = m_settingsDlg->upgradeSilent()
                             ? tr("固件升级停止 %1/%2：载荷无应答").arg(u.Counter()).arg(u.BlockCount())
                             : tr("固件升级中 %1/%2").arg(u.Counter()).arg(u.BlockCount());
    if (m_statusLabelUpgrade->text() != text)
        m_statusLabelUpgrade->setText(text);
    m_statusLabelUpgrade->show();
}

bool Vistrel::ConfirmCloseDuringUpgrade()
{
    if (!m_settingsDlg || !m_settingsDlg->upgradeRunning())
        return true;
    const fwup::Upgrade& u = m_settingsDlg->firmwareUpgrade();
    const QString where = QStringLiteral("%1/%2").arg(u.Counter()).arg(u.BlockCount());
    MyMessageBox box(MyMessageBox::Information, tr("警告"),
                     tr("固件升级正在进行（%1）。\n关闭程序会中断升级，载荷固件将不完整，需重新升级。").arg(where),
                     QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box.setObjectName(QStringLiteral("closeDuringUpgrade"));
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) {
        buttons->button(QDialogButtonBox::Ok)->setText(tr("中止升级并关闭"));
        buttons->button(QDialogButtonBox::Cancel)->setText(tr("等待升级完成"));
    }
    MyMessageBox::centerOnParent(this, &box);
    box.exec();
    const bool abort = box.clickedButton() && box.standardButton(box.clickedButton()) == QDialogButtonBox::Ok;
    if (!m_settingsDlg->upgradeRunning())
        return abort;  // it ended meanwhile: the close goes on only if the operator chose it
    if (!abort)
        return false;
    m_settingsDlg->abortUpgrade(tr("升级已中止：程序关闭（%1），请重新升级").arg(where));
    return true;
}
