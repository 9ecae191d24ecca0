#include "QMyEvent.h"

#include "app_hooks.h"
#include "thread_annotations.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdlib>

std::atomic<QObject*> g_main_window{nullptr};

// Qt's event queue (a library built without ThreadSanitizer) orders a post before the event's
// delivery, but the sanitizer cannot see that. The posting path declares the hand-off (release
// on the event before posting, acquire before delivery or destruction), so what the poster
// wrote into the event and its block is known to happen before the handler reads it.
namespace {
void MarkPosted(QEvent* e) { HandOffRelease(e); }
void MarkReceived(QEvent* e) { HandOffAcquire(e); }
#ifdef VISTREL_TSAN_ANNOTATE
bool AcquireBeforeDelivery(void** data)
{
    MarkReceived(static_cast<QEvent*>(data[1]));
    return false;  // deliver as usual
}
void InstallDeliveryFence()
{
    static bool installed = false;
    if (!installed)
        installed = QInternal::registerCallback(QInternal::EventNotifyCallback, AcquireBeforeDelivery);
}
#else
void InstallDeliveryFence() {}
#endif
} // namespace

namespace {
// Number of threads between reading g_main_window and handing their event to Qt. Clearing the
// pointer waits for it to drop to zero, so nobody posts to a window that is being destroyed.
std::atomic<int> g_posters_inside{0};

struct PosterScope {
    PosterScope() { g_posters_inside.fetch_add(1); }
    ~PosterScope() { g_posters_inside.fetch_sub(1); }
};
} // namespace

QMyEvent::QMyEvent(int type, QObject* sender, void* data, int len, EventBlockFree freeBlock)
    : QEvent(QEvent::Type(type)), m_sender(sender), m_data(data), m_len(len),
      m_free(freeBlock ? freeBlock : FreeEventBlock)
{
}

QMyEvent::~QMyEvent()
{
    MarkReceived(this);  // also for an event discarded without delivery
    if (m_data)
        m_free(m_data);
}

void* QMyEvent::takeData()
{
    void* data = m_data;
    m_data = nullptr;
    return data;
}

void* AllocEventBlock(size_t size)
{
    if (size == 0) return nullptr;
    return std::malloc(size);
}

void FreeEventBlock(void* block)
{
    std::free(block);
}

bool PostMainWindowEvent(QMyEvent* event)
{
    PosterScope scope;
    QObject* window = g_main_window.load();
    if (!window) {
        delete event;  // frees its block
        return false;
    }
    MarkPosted(event);
    QCoreApplication::postEvent(window, event, Qt::NormalEventPriority);
    return true;
}

bool PostMainWindowEvent(int type, void* block, int len)
{
    return PostMainWindowEvent(new QMyEvent(type, nullptr, block, len));
}

bool PostMainWindowPlainEvent(int type)
{
    PosterScope scope;
    QObject* window = g_main_window.load();
    if (!window) return false;
    QEvent* event = new QEvent(QEvent::Type(type));
    MarkPosted(event);
    QCoreApplication::postEvent(window, event, Qt::NormalEventPriority);
    return true;
}

void Set_Main_Window(QObject* window)
{
    if (window)
        InstallDeliveryFence();
    QObject* old = g_main_window.exchange(window);
    if (window || !old) return;
    while (g_posters_inside.load() != 0) QThread::yieldCurrentThread();
    // Hand the events still queued for the old window to its handler, which frees their blocks.
    if (old->thread() == QThread::currentThread()) QCoreApplication::sendPostedEvents(old, 0);
}
