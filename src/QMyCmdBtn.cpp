#include "QMyCmdBtn.h"

#include "QMyEvent.h"
#include "app_hooks.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>

QMyCmdBtn::QMyCmdBtn(QWidget* parent) : QPushButton(parent)
{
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
    QObject* target = receiver ? receiver : g_main_window.load();
    if (!target) return;
    QMyEvent ev(type, button, nullptr, 0);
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
    if (m_held) return;
    m_held = true;
    sendPressEvent();
}

void QMyCmdBtn::releaseIfHeld()
{
    if (!m_held) return;
    m_held = false;
    sendReleaseEvent();
}

bool QMyCmdBtn::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::TouchBegin:
        qDebug() << "vkdbg**TouchBegin";
        m_touching = true;
        pressOnce();
        e->accept();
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
        if (!synthesized) m_touching = false;
        return QPushButton::event(e);
    }
    case QEvent::Hide:
    case QEvent::UngrabMouse:
    case QEvent::WindowDeactivate:
        // The release will never reach this button: end the command now.
        releaseIfHeld();
        if (e->type() != QEvent::UngrabMouse) m_touching = false;
        return QPushButton::event(e);
    case QEvent::EnabledChange:
        if (!isEnabled()) {
            releaseIfHeld();
            m_touching = false;
        }
        return QPushButton::event(e);
    default:
        return QPushButton::event(e);
    }
}
