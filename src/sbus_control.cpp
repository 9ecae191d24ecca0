#include "sbus_control.h"

#include <QLabel>
#include <QMouseEvent>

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
    if (m_leftHalf) return;
    const int w = width();
    const int h = height();
    const int labelW = 50;

    m_leftHalf = new QWidget(this);
    m_leftHalf->setGeometry(0, 0, w / 2, h);
    const int lw = m_leftHalf->width();
    m_label200 = new QLabel(QStringLiteral("200"), m_leftHalf);
    m_label200->setGeometry(0, 0, labelW, 30);
    m_leftText = new QLabel(m_leftHalf);
    m_leftText->setGeometry(labelW, 0, lw - 2 * labelW, 30);
    m_leftText->setAlignment(Qt::AlignCenter);
    m_leftMark1000 = new QLabel(QStringLiteral("1000"), m_leftHalf);
    m_leftMark1000->setGeometry(lw - labelW, 0, labelW, 30);

    m_rightHalf = new QWidget(this);
    m_rightHalf->setGeometry(w / 2, 0, w / 2, h);
    m_rightMark1000 = new QLabel(QStringLiteral("1000"), m_rightHalf);
    m_rightMark1000->setGeometry(0, 0, labelW, 30);
    m_rightText = new QLabel(m_rightHalf);
    m_rightText->setGeometry(labelW, 0, lw - 2 * labelW, 30);
    m_rightText->setAlignment(Qt::AlignCenter);
    m_label1800 = new QLabel(QStringLiteral("1800"), m_rightHalf);
    m_label1800->setGeometry(lw - labelW, 0, labelW, 30);

    for (QWidget* c : {m_leftHalf, m_rightHalf}) c->show();
    updateLook();
}

void sbus_control::updateLook()
{
    if (!m_leftHalf) return;
    static const QString highlighted =
        QStringLiteral("QWidget{background-color:rgb(70, 114, 196);}QLabel{color:white}");
    static const QString plain =
        QStringLiteral("QWidget{background-color:rgb(255, 255, 255);}QLabel{color:black}");
    m_leftHalf->setStyleSheet(m_state ? highlighted : plain);
    m_rightHalf->setStyleSheet(m_state ? plain : highlighted);
    m_leftMark1000->setVisible(m_state);
    m_rightMark1000->setVisible(!m_state);
    m_leftText->setText(m_state ? m_text1 : m_text2);
    m_rightText->setText(m_state ? m_text2 : m_text1);
}
