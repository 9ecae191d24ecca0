#pragma once
// Push button that reports touch and left-mouse press and release as EVT_CMD_BTN_PRESS /
// EVT_CMD_BTN_RELEASE, sent synchronously to its receiver (by default the main window).
// Every press it reports is ended by exactly one release: also when the touch is cancelled,
// the button is hidden or disabled, or it loses the mouse grab before the release.
#include <QBasicTimer>
#include <QPointer>
#include <QPushButton>

class QMyCmdBtn : public QPushButton {
public:
    explicit QMyCmdBtn(QWidget* parent = nullptr);
    ~QMyCmdBtn() override;

    // Stores a command code (never used by the button itself) and the receiver of its events
    // (null: the main window).
    void setCommand(int command, QObject* receiver);
    int command() const { return m_command; }
    QObject* receiver() const { return m_receiver; }

    void sendPressEvent();
    void sendReleaseEvent();

    // True between a reported press and its release.
    bool isHeld() const { return m_held; }
    bool isTouching() const { return m_touching; }

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void pressOnce();
    void releaseIfHeld();
    bool inputTakenAway() const;

    int m_command = 0;
    QPointer<QObject> m_receiver;
    bool m_touching = false;
    bool m_held = false;
    QBasicTimer m_watch; // while held: notices a popup, modal window or grab that took the input
};
