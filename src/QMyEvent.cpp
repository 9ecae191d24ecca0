#include "QMyEvent.h"

#include "app_hooks.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdlib>

std::atomic<QObject*> g_main_window{nullptr};

namespace {
// Number of threads between reading g_main_window and handing their event to Qt. Clearing the
// pointer waits for it to drop to zero, so nobody posts to a window that is being destroyed.
std::atomic<int> g_posters_inside{0};

struct PosterScope {
    PosterScope() { g_posters_inside.fetch_add(1); }
    ~PosterScope() { g_posters_inside.fetch_sub(1); }
};
} // namespace

QMyEvent::QMyEvent(int type, QObject* sender, void* data, int len)
    : QEvent(QEvent::Type(type)), m_sender(sender), m_data(data), m_len(len)
{
}

QMyEvent::~QMyEvent() = default;

void* AllocEventBlock(size_t size)
{
    if (size == 0) return nullptr;
    return std::malloc(size);
}

void FreeEventBlock(void* block)
{
    std::free(block);
}

bool PostMainWindowEvent(int type, void* block, int len)
{
    PosterScope scope;
    QObject* window = g_main_window.load();
    if (!window) {
        FreeEventBlock(block);
        return false;
    }
    QCoreApplication::postEvent(window, new QMyEvent(type, nullptr, block, len),
                                Qt::NormalEventPriority);
    return true;
}

bool PostMainWindowPlainEvent(int type)
{
    PosterScope scope;
    QObject* window = g_main_window.load();
    if (!window) return false;
    QCoreApplication::postEvent(window, new QEvent(QEvent::Type(type)), Qt::NormalEventPriority);
    return true;
}

void Set_Main_Window(QObject* window)
{
    QObject* old = g_main_window.exchange(window);
    if (window || !old) return;
    while (g_posters_inside.load() != 0) QThread::yieldCurrentThread();
    // Hand the events still queued for the old window to its handler, which frees their blocks.
    if (old->thread() == QThread::currentThread()) QCoreApplication::sendPostedEvents(old, 0);
}
