/*
 * Draws a rounded track and a round thumb at m_thumbX. A 10 ms QTimer moves the thumb toward the
 * end for the current state: each tick steps 10 px, truncates, clamps at the end and stops there.
 * setToggle and a left release both set m_checked and start the timer, but only the release emits
 * toggled. resizeEvent snaps the thumb to its end when no animation is running.
 */
#include "SwitchControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

SwitchControl::SwitchControl(QWidget* parent)
    : QWidget(parent), m_bgColor(Qt::gray), m_checkedColor(Qt::green), m_thumbColor(Qt::white),
      m_thumbX(2.0)
{
    // The body runs after every member, m_margin included, is initialized, so the thumb starts at
    // the off end.
    m_thumbX = m_margin;
    setCursor(Qt::PointingHandCursor);
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(onTimeout()));
}

int SwitchControl::thumbDiameter() const
{
    // The thumb fills the height minus one margin at the top and one at the bottom: a 30 px tall
    // switch gives 26.
    return height() - 2 * m_margin;
}

void SwitchControl::setToggle(bool on)
{
    m_checked = on;
    m_timer.start(10);
}

void SwitchControl::onTimeout()
{
    double end;
    if (m_checked) {
        // Example: width 60, height 30 gives end = 60 - 2 - 26 = 32, and from 2 the thumb goes 12,
        // 22, 32 and stops.
        end = width() - m_margin - thumbDiameter();
        m_thumbX = std::min(end, std::trunc(m_thumbX + 10));
    } else {
        end = m_margin;
        m_thumbX = std::max(end, std::trunc(m_thumbX - 10));
    }
    // Exact equality holds because the clamp assigns end itself.
    if (m_thumbX == end) m_timer.stop();
    update();
}

void SwitchControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A switch laid out after its animation ended keeps its thumb at the end for its state.
    if (!m_timer.isActive()) {
        m_thumbX = m_checked ? double(width() - m_margin - thumbDiameter()) : double(m_margin);
        update();
    }
}

void SwitchControl::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled()) return;
    // Accepting the left press keeps the following release on this widget; the state changes only
    // on that release.
    if (event->buttons() & Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void SwitchControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isEnabled()) return;
    if (event->button() == Qt::LeftButton) {
        event->accept();
        m_checked = !m_checked;
        emit toggled(m_checked);
        m_timer.start(10);
    } else {
        event->ignore();
    }
}

void SwitchControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing, true);

    QColor track;
    qreal opacity;
    if (isEnabled()) {
        track = m_checked ? m_checkedColor : m_bgColor;
        opacity = m_checked ? 0.6 : 0.8;
    } else {
        track = m_bgColor;
        opacity = 0.26;
    }
    painter.setOpacity(opacity);
    QPainterPath path;
    // The corner radius is 16 px in absolute size, whatever the widget's size.
    path.addRoundedRect(QRectF(rect()), 16, 16, Qt::AbsoluteSize);
    painter.fillPath(path.simplified(), QBrush(track));

    painter.setOpacity(1.0);
    painter.setBrush(QBrush(m_thumbColor));
    const int d = thumbDiameter();
    // x is truncated to whole pixels; y is the margin, which centres the thumb vertically.
    painter.drawEllipse(QRectF(int(m_thumbX), m_margin, d, d));
}
