#include "QMyPlotDlg.h"

#include "MyMessageBox.h"
#include "app_hooks.h"
#include "vistrel.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

QMyPlotDlg::QMyPlotDlg(QWidget* parent)
    : common_dlg(parent)
{
    setObjectName(QStringLiteral("QMyPlotDlg"));
    resize(480, 160);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* strip = new QWidget(this);
    strip->setMinimumHeight(50);
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(9, 0, 9, 0);
    m_title = new QLabel(strip);
    h->addWidget(m_title);
    h->addStretch(1);
    auto* close = new QToolButton(strip);
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    h->addWidget(close);
    v->addWidget(strip);
    v->addStretch(1);
    setDragWidget(strip);
    connect(close, &QToolButton::clicked, this, &QDialog::close);
    retranslate();
}

void QMyPlotDlg::retranslate()
{
    setWindowTitle(tr("实时数据分析"));
    m_title->setText(tr("实时数据分析"));
}

void QMyPlotDlg::appendTelemetry(const void* record)
{
    Q_UNUSED(record);
}

void QMyPlotDlg::OnStartPlot()
{
    Vistrel* w = Get_Main_Window();
    if (!w || !w->IsControlConnected()) {
        MyMessageBox::information(this, tr("警告"), tr("请先打开控制口"), QDialogButtonBox::Ok);
        return;
    }
    qWarning() << "telemetry charts are not available in this build";
}
