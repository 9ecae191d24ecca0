/*
 * A frameless dialog that hands any mouse press on the registered drag widget to the platform's
 * window move, then passes the press on to the base filter.
 */
#include "common_dlg.h"

#include <QMouseEvent>
#include <platform/window_move.h>

common_dlg::common_dlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

void common_dlg::setDragWidget(QWidget* w)
{
    m_dragWidget = w;
    if (w) w->installEventFilter(this);
}

bool common_dlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && m_dragWidget && watched == m_dragWidget) {
        // Any button on the drag widget starts an interactive move of the dialog.
        auto* me = static_cast<QMouseEvent*>(event);
        platform::startWindowMove(this, me->globalPos());
        // Not consumed here: the press goes on to QDialog::eventFilter with its accepted flag
        // cleared.
        event->ignore();
    }
    return QDialog::eventFilter(watched, event);
}
