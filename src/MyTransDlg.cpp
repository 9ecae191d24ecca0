#include "MyTransDlg.h"

#include <QChildEvent>
#include <QEvent>
#include <QTabBar>
#include <QTabWidget>

MyTransDlg::MyTransDlg(QWidget* parent) : QLabel(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    updateShape();
}

QRegion MyTransDlg::regionOf(const QWidget* w) const
{
    // A tab bar paints its tabs only; a tab widget its tab bar and its current page.
    if (auto* bar = qobject_cast<const QTabBar*>(w)) {
        QRegion tabs;
        for (int i = 0; i < bar->count(); ++i)
            tabs += bar->tabRect(i);
        return tabs.translated(bar->mapTo(this, QPoint(0, 0)));
    }
    if (auto* tabs = qobject_cast<const QTabWidget*>(w)) {
        if (!tabs->tabBar())
            return QRegion();  // still being built
        QRegion r = regionOf(tabs->tabBar());
        if (QWidget* page = tabs->currentWidget(); page && page->isVisibleTo(this) && !page->size().isEmpty())
            r += regionOf(page);
        return r;
    }
    const QRegion own = w->mask().isEmpty() ? QRegion(w->rect()) : w->mask();
    return own.translated(w->mapTo(this, QPoint(0, 0)));
}

QRegion MyTransDlg::contentRegion() const
{
    // A holder that shows a text or picture of its own shows it all.
    if (!text().isEmpty() || !pixmap(Qt::ReturnByValue).isNull())
        return QRegion(rect());
    QRegion r;
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && w->isVisibleTo(this))
            r += regionOf(w);
    }
    return r;
}

void MyTransDlg::updateShape()
{
    if (m_shaping)
        return;
    m_shaping = true;
    QRegion r = contentRegion() & QRegion(rect());
    // An empty mask would mean no shape at all (the whole window); nothing to show is one
    // pixel instead.
    if (r.isEmpty())
        r = QRegion(0, 0, 1, 1);
    if (mask() != r)
        setMask(r);
    m_shaping = false;
}

// Children and grandchildren are watched: what a holder shows is its children, or for a
// holder with one content widget, that widget's children.
void MyTransDlg::watch(QObject* object)
{
    if (!object || !object->isWidgetType())
        return;
    int depth = 0;
    for (QObject* p = object; p && p != this; p = p->parent())
        ++depth;
    if (depth > 2)
        return;
    object->installEventFilter(this);
    for (QObject* child : object->children())
        watch(child);
}

void MyTransDlg::followContent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent*>(event)->child());
        updateShape();
        break;
    case QEvent::ChildRemoved:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        updateShape();
        break;
    default:
        break;
    }
}

bool MyTransDlg::event(QEvent* event)
{
    followContent(event);
    return QLabel::event(event);
}

bool MyTransDlg::eventFilter(QObject* watched, QEvent* event)
{
    followContent(event);
    return QLabel::eventFilter(watched, event);
}
