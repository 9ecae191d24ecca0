#include "sbus_control.h"

#include <QLabel>
#include <QMouseEvent>
#include <QStyle>

sbus_control::sbus_control(QWidget* parent) : QWidget(parent)
{
    setClickable(false);
}

void sbus_control::setTexts(const QString& text1, const QString& text2)
{
    m_text1 = text1;
    m_text2 = text2;
    updateLook();
}

void sbus_control::setChecked(bool checked)
{
    m_state = !checked;
    updateLook();
}

void sbus_control::setClickable(bool on)
{
    m_clickable = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void sbus_control::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_clickable) return;
    m_state = !m_state;
    updateLook();
}

void sbus_control::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_leftHalf) {
        // Each half: its end value at the outer edge, the 1000 mark at the middle edge and the
        // action text centred between them. The theme's style sheet colours the halves by
        // their "lit" property (the half of the channel's position is lit).
        m_leftHalf = new QWidget(this);
        m_label200 = new QLabel(QStringLiteral("200"), m_leftHalf);
        m_leftText = new QLabel(m_leftHalf);
        m_leftMark1000 = new QLabel(QStringLiteral("1000"), m_leftHalf);
        m_rightHalf = new QWidget(this);
        m_rightMark1000 = new QLabel(QStringLiteral("1000"), m_rightHalf);
        m_rightText = new QLabel(m_rightHalf);
        m_label1800 = new QLabel(QStringLiteral("1800"), m_rightHalf);
        m_label200->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_leftMark1000->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_rightMark1000->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_label1800->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_leftText->setAlignment(Qt::AlignCenter);
        m_rightText->setAlignment(Qt::AlignCenter);
        // The values are the scale's marks: in smaller type than the actions, which get the room.
        // (A style sheet, as the page's font comes from one.)
        for (QLabel* mark : {m_label200, m_leftMark1000, m_rightMark1000, m_label1800})
            mark->setStyleSheet(QStringLiteral("font-size: 11pt;"));
        for (QWidget* c : {m_leftHalf, m_rightHalf}) {
            c->setObjectName(QStringLiteral("sbus_half"));
            c->setAttribute(Qt::WA_StyledBackground);
            c->show();
        }
        updateLook();
    }
    placeChildren();
}

void sbus_control::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        placeChildren();
}

void sbus_control::placeChildren()
{
    if (!m_leftHalf)
        return;
    const int w = width();
    const int h = height();
    const int half = w / 2;
    // The values take their text's width and a small margin; the action text the rest.
    const int pad = 4;
    const int numW = m_leftMark1000->fontMetrics().horizontalAdvance(QStringLiteral("1000")) + 2 * pad;
    const int textW = qMax(0, half - 2 * numW);
    m_leftHalf->setGeometry(0, 0, half, h);
    m_label200->setGeometry(pad, 0, numW - pad, 30);
    m_leftText->setGeometry(numW, 0, textW, 30);
    m_leftMark1000->setGeometry(half - numW, 0, numW - pad, 30);
    m_rightHalf->setGeometry(half, 0, w - half, h);
    m_rightMark1000->setGeometry(pad, 0, numW - pad, 30);
    m_rightText->setGeometry(numW, 0, textW, 30);
    m_label1800->setGeometry(w - half - numW, 0, numW - pad, 30);
}

void sbus_control::updateLook()
{
    if (!m_leftHalf) return;
    for (QWidget* halfWidget : {m_leftHalf, m_rightHalf}) {
        const bool lit = (halfWidget == m_leftHalf) == m_state;
        if (halfWidget->property("lit").isValid() && halfWidget->property("lit").toBool() == lit)
            continue;
        halfWidget->setProperty("lit", lit);
        // Selectors on the property are matched again only when the widgets are polished again.
        QList<QWidget*> polished = halfWidget->findChildren<QWidget*>();
        polished << halfWidget;
        for (QWidget* wd : polished) {
            wd->style()->unpolish(wd);
            wd->style()->polish(wd);
            wd->update();
        }
    }
    m_leftMark1000->setVisible(m_state);
    m_rightMark1000->setVisible(!m_state);
    m_leftText->setText(m_state ? m_text1 : m_text2);
    m_rightText->setText(m_state ? m_text2 : m_text1);
}
