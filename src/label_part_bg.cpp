/*
 * Paints a red bar under the label's text, then lets QLabel draw the text over it; setRatio stores
 * the ratio and schedules a repaint.
 */
#include "label_part_bg.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

label_part_bg::label_part_bg(QWidget* parent) : QLabel(parent)
{
}

void label_part_bg::setRatio(double r)
{
    m_ratio = r;
    update();
}

void label_part_bg::paintEvent(QPaintEvent* event)
{
    {
        // Scoped so this painter ends before QLabel::paintEvent paints the text.
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(Qt::red));
        // On 200 px, ratio 0.8 gives x 100, width 60; ratio 0.2 gives x 40, width 60.
        const double lo = std::min(m_ratio, 0.5);
        const double hi = std::max(m_ratio, 0.5);
        const int inset = (height() - fontMetrics().height()) / 2;
        const int barHeight = height() - 2 * inset;
        // Clamp before converting so an out-of-range ratio cannot overflow the int cast.
        auto px = [](double v) { return int(std::max(-1e6, std::min(1e6, v))); };
        painter.drawRect(px(width() * lo), inset, px(width() * (hi - lo)), barHeight);
    }
    QLabel::paintEvent(event);
}
