/*
 * Builds the tip's fixed 300 by 51 row (snapshot icon, recording icon, time label, spacer) and
 * keeps the recording icon and the time text in step. showTip stores the flags, setWaiting puts a
 * text in place of the recording icon, and setRecordTime writes the time only while that icon
 * shows. contentRegion gives the visible labels only, so the rest of the tip leaves the video
 * uncovered.
 */
#include "MyTipDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>

#include "record_paths.h"

MyTipDialog::MyTipDialog(QWidget* parent)
    : MyTransDlg(parent)
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("widget"));
    content->setGeometry(0, 0, 300, 51);
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    content->setMinimumSize(300, 51);
    content->setMaximumSize(300, 51);
    auto* row = new QHBoxLayout(content);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(5);
    row->setContentsMargins(0, 0, 0, 0);

    auto icon = [content](const char* name, const char* file) {
        auto* l = new QLabel(content);
        l->setObjectName(QLatin1String(name));
        l->setMinimumSize(25, 25);
        l->setMaximumSize(25, 25);
        l->setPixmap(QPixmap(QLatin1String(file)));  // a missing file leaves the icon empty
        l->setScaledContents(true);
        return l;
    };
    m_snapIcon = icon("label_snap", "res:icon_tip_snapping.png");
    m_recIcon = icon("label_rec", "res:icon_tip_recording.png");
    m_timeLabel = new QLabel(content);
    m_timeLabel->setStyleSheet(QStringLiteral("color:white;font:15pt \"Microsoft YaHei UI\";"));
    row->addWidget(m_snapIcon);
    row->addWidget(m_recIcon);
    row->addWidget(m_timeLabel);
    // The expanding spacer takes the row's spare width, keeping the icons and time packed at the
    // left.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    hide();
}

void MyTipDialog::showTip(bool snapping, bool recording)
{
    m_snapIcon->setVisible(snapping);
    m_recording = recording;
    // The flag is kept so that a later setWaiting("") can bring the icon back without another
    // showTip call.
    m_recIcon->setVisible(recording && m_waiting.isEmpty());
}

void MyTipDialog::setWaiting(const QString& text)
{
    // A repeated empty text returns here, so it does not clear a time that a tick has written
    // since.
    if (text == m_waiting)
        return;
    m_waiting = text;
    m_recIcon->setVisible(m_recording && m_waiting.isEmpty());
    // The time comes back with the next tick of the recording clock.
    m_timeLabel->setText(m_waiting);
}

void MyTipDialog::setRecordTime(int seconds)
{
    // While waiting or not recording, the icon is hidden and the label keeps its waiting text
    // instead of a time.
    if (m_recIcon->isHidden())
        return;
    m_timeLabel->setText(recpaths::FormatRecordTime(seconds));
}

QRegion MyTipDialog::contentRegion() const
{
    QRegion r;
    for (const QLabel* l : {m_snapIcon, m_recIcon, m_timeLabel}) {
        if (l && l->isVisibleTo(this))  // null while the tip is being built
            r += regionOf(l);
    }
    return r;
}
