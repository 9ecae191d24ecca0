/*
 * Turns touch and left-mouse input into paired press and release events. pressOnce and
 * releaseIfHeld flip m_held, so a press is sent only when the button is not held and a release
 * only when it is. event() routes every input or ending event (touch end or cancel, hide, lost
 * grab, disabling) into these two. While held, a 50 ms QBasicTimer polls inputTakenAway() and
 * releases when a popup, grab or modal window has taken the pointer. m_touching keeps the mouse
 * path out while a touch is active.
 */
#include "QMyCmdBtn.h"

#include "QMyEvent.h"
#include "app_hooks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimerEvent>
#include <QDebug>
#include <QMouseEvent>

QMyCmdBtn::QMyCmdBtn(QWidget* parent) : QPushButton(parent)
{
    // Without this attribute the widget gets no TouchBegin, only mouse events synthesized from the
    // touch, and the mouse branches skip those.
    setAttribute(Qt::WA_AcceptTouchEvents);
}

QMyCmdBtn::~QMyCmdBtn() = default;

void QMyCmdBtn::setCommand(int command, QObject* receiver)
{
    m_command = command;
    m_receiver = receiver;
}

static void sendButtonEvent(QMyCmdBtn* button, QObject* receiver, int type)
{
    // A receiver set by setCommand wins; with none, or once the QPointer has gone null, the main
    // window is used, and with no main window nothing is sent.
    QObject* target = receiver ? receiver : g_main_window.load();
    if (!target) return;
    QMyEvent ev(type, button, nullptr, 0);
    // sendEvent delivers synchronously, so the stack event outlives its handling; it carries no
    // block, so its destructor frees nothing.
    QCoreApplication::sendEvent(target, &ev);
}

void QMyCmdBtn::sendPressEvent()
{
    sendButtonEvent(this, m_receiver.data(), EVT_CMD_BTN_PRESS);
}

void QMyCmdBtn::sendReleaseEvent()
{
    sendButtonEvent(this, m_receiver.data(), EVT_CMD_BTN_RELEASE);
}

void QMyCmdBtn::pressOnce()
{
    // A second press source while held (a mouse press during a touch, a double-click) sends
    // nothing more.
    if (m_held) return;
    m_held = true;
    // Starting again with the same object replaces a running timer; it then ticks every 50 ms
    // until stopped.
    m_watch.start(50, this);
    sendPressEvent();
}

void QMyCmdBtn::releaseIfHeld()
{
    // Stopped first, even when not held, so no stray tick is left behind.
    m_watch.stop();
    if (!m_held) return;
    m_held = false;
    sendReleaseEvent();
}

// True when something else now receives the pointer, so the release of the press that this
// button reported will not come here: a popup, another widget's mouse grab, or a modal window
// that blocks this button's window.
bool QMyCmdBtn::inputTakenAway() const
{
    QWidget* popup = QApplication::activePopupWidget();
    if (popup && popup != window()) return true;
    QWidget* grabber = QWidget::mouseGrabber();
    if (grabber && grabber != this) return true;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != window() && !modal->isAncestorOf(this)) return true;
    return false;
}

void QMyCmdBtn::timerEvent(QTimerEvent* e)
{
    // Other timer ids belong to QPushButton and pass through to it.
    if (e->timerId() != m_watch.timerId()) {
        QPushButton::timerEvent(e);
        return;
    }
    if (!m_held) {
        m_watch.stop();
    } else if (inputTakenAway()) {
        releaseIfHeld();
        // Also cleared here so that a later mouse press is not taken as part of the lost touch.
        m_touching = false;
    }
}

bool QMyCmdBtn::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::TouchBegin:
        qDebug() << "vkdbg**TouchBegin";
        m_touching = true;
        pressOnce();
        e->accept();
        // Accepting TouchBegin is what makes Qt send the later TouchUpdate and TouchEnd to this
        // widget.
        return true;
    case QEvent::TouchUpdate:
        e->accept();
        return true;
    case QEvent::TouchEnd:
        qDebug() << "vkdbg**TouchEnd";
        releaseIfHeld();
        m_touching = false;
        return QPushButton::event(e);
    case QEvent::TouchCancel:
        qDebug() << "vkdbg**TouchCancel";
        releaseIfHeld();
        m_touching = false;
        return QPushButton::event(e);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        // Mouse events the system made from a touch were reported by the touch already.
        if (me->button() == Qt::LeftButton && !m_touching
            && me->source() == Qt::MouseEventNotSynthesized) {
            qDebug() << "vkdbg**MouseButtonPress";
            pressOnce();
        }
        return QPushButton::event(e);
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        const bool synthesized = me->source() != Qt::MouseEventNotSynthesized;
        if (me->button() == Qt::LeftButton && !m_touching && !synthesized) {
            qDebug() << "vkdbg**MouseButtonRelease";
            releaseIfHeld();
        }
        // Only a real mouse release clears m_touching; a synthesized one belongs to the touch,
        // whose own TouchEnd clears it.
        if (!synthesized) m_touching = false;
        return QPushButton::event(e);
    }
    case QEvent::Hide:
    case QEvent::UngrabMouse:
        // The release will never reach this button: end the command now.
        releaseIfHeld();
        m_touching = false;
        return QPushButton::event(e);
    case QEvent::EnabledChange:
        // Only disabling ends a hold; enabling changes nothing here.
        if (!isEnabled()) {
            releaseIfHeld();
            m_touching = false;
        }
        return QPushButton::event(e);
    default:
        return QPushButton::event(e);
    }
}
