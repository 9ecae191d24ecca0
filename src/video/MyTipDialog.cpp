#include "MyTipDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

MyTipDialog::MyTipDialog(QWidget* parent)
    : MyTransDlg(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);
    m_snapIcon = new QLabel(this);
    m_snapIcon->setPixmap(QPixmap(QStringLiteral("res/icon_singleSnap.png"))
                              .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_recIcon = new QLabel(this);
    m_recIcon->setPixmap(QPixmap(QStringLiteral("res/icon_record_checked.png"))
                             .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_timeText = new QLabel(this);
    m_timeText->setStyleSheet(QStringLiteral("color: rgb(255, 60, 60); font: 700 14pt \"Microsoft YaHei UI\";"));
    row->addWidget(m_snapIcon);
    row->addWidget(m_recIcon);
    row->addWidget(m_timeText, 1);
    m_snapIcon->hide();
    m_recIcon->hide();
    hide();
}

void MyTipDialog::showTip(bool snapping, bool recording)
{
    m_snapIcon->setVisible(snapping);
    m_recIcon->setVisible(recording);
}

void MyTipDialog::setRecordTime(int seconds)
{
    if (isHidden())
        return;
    m_timeText->setText(QString::asprintf("record %02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60,
                                          seconds % 60));
}
