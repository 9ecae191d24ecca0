#include "platform/window_move.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace platform {
namespace {

// Moves a top-level window by the pointer delta while the button stays pressed. Installed on
// the application so it sees the moves whichever child holds the mouse grab.
class ManualMover : public QObject {
public:
    ManualMover(QWidget* window, const QPoint& pressGlobal)
        : m_window(window), m_pressGlobal(pressGlobal), m_startPos(window->pos())
    {
        qApp->installEventFilter(this);
    }
    ~ManualMover() override { qApp->removeEventFilter(this); }

    static ManualMover* s_active;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (m_done) return false;
        switch (e->type()) {
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (!m_window || me->buttons() == Qt::NoButton) {
                finish();
                break;
            }
            const QPoint target = m_startPos + (me->globalPos() - m_pressGlobal);
            if (m_window->pos() != target) m_window->move(target);
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (m_window) m_window->move(m_startPos + (me->globalPos() - m_pressGlobal));
            finish();
            break;
        }
        case QEvent::ApplicationDeactivate:
            finish();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void finish()
    {
        m_done = true;
        if (s_active == this) s_active = nullptr;
        deleteLater();
    }
    QPointer<QWidget> m_window;
    QPoint m_pressGlobal;
    QPoint m_startPos;
    bool m_done = false;
};
ManualMover* ManualMover::s_active = nullptr;

} // namespace

bool startWindowMove(QWidget* widget, const QPoint& globalPressPos)
{
    if (!widget) return false;
    QWidget* window = widget->window();
    if (!window) return false;
    if (QWindow* handle = window->windowHandle()) {
        if (handle->startSystemMove()) return true;
    }
    if (ManualMover::s_active) {
        ManualMover::s_active->deleteLater();
        ManualMover::s_active = nullptr;
    }
    ManualMover::s_active = new ManualMover(window, globalPressPos);
    return true;
}

bool manualWindowMoveActive()
{
    return ManualMover::s_active != nullptr;
}

} // namespace platform
