#pragma once
// The program's own event, its numbers, and the one way library threads hand data to the main
// window.
#include <QEvent>
#include <cstddef>

class QObject;

// Custom event numbers, counted from QEvent::User and used as raw numbers (not registered with
// Qt). They are QEvent::Type constants so they compare and switch against QEvent::type()
// without casts. 1005 and 1006 are not used. Every event number of the program is here.
using MyEventType = QEvent::Type;
constexpr MyEventType EVT_CMD_BTN_PRESS = QEvent::Type(1000);      // sent by QMyCmdBtn, sender = button, no block
constexpr MyEventType EVT_CMD_BTN_RELEASE = QEvent::Type(1001);    // sent by QMyCmdBtn, sender = button, no block
constexpr MyEventType EVT_REPLAY_START = QEvent::Type(1002);       // plain QEvent, no data
constexpr MyEventType EVT_REPLAY_END = QEvent::Type(1003);         // plain QEvent, no data
constexpr MyEventType EVT_POD_TELEMETRY = QEvent::Type(1004);      // block: one 60-byte PodTelemetryRecord, len 0
constexpr MyEventType EVT_PAYLOAD_FRAME = QEvent::Type(1007);      // block: reply body (uint16 id LE + data), len = body length
constexpr MyEventType EVT_INS_RECORD = QEvent::Type(1008);         // block: one 53-byte navigation-unit record, len 0
constexpr MyEventType EVT_VIDEO_FRAME = QEvent::Type(1009);        // block: one DecodedFrameRecord, len 0
constexpr MyEventType EVT_CARRIER_NAV_RECORD = QEvent::Type(1010); // block: one 30-byte CarrierNavRecord, len 0
constexpr MyEventType EVT_SEI_RECORD = QEvent::Type(1011);         // block: one 97-byte stream metadata record, len 0
constexpr MyEventType EVT_UDP422_DATA = QEvent::Type(1012);        // block: bytes received on the UDP-422 video socket, len = their count
constexpr MyEventType EVT_STREAM_ENDED = QEvent::Type(1016);       // block: one int, the handle of a live player whose stream ended by itself, len 0

// Releases a data block; every block has one, given by its poster.
using EventBlockFree = void (*)(void* block);

// Carries a sender, a heap data block and its length.
//
// Ownership of the block: the event owns it. A handler that keeps the block (or frees it
// itself) takes it out of the event first, with takeData() (or by setting m_data to null);
// whatever block is still in the event when the event is destroyed (handled, discarded by Qt
// because its receiver went away, or never posted) is freed then with the event's free
// function. So no block is lost and none is freed twice.
class QMyEvent : public QEvent {
public:
    // The block is released with FreeEventBlock unless another free function is given.
    QMyEvent(int type, QObject* sender, void* data, int len, EventBlockFree freeBlock = nullptr);
    ~QMyEvent() override;

    // Hands the block to the caller, who frees it (with the poster's free function); the event
    // no longer owns it.
    void* takeData();

    QObject* m_sender;
    void* m_data;
    int m_len;
    EventBlockFree m_free;
};

// The allocator of plain event data blocks (a poster allocates with it; what the event or the
// handler frees goes back with FreeEventBlock). Returns null when size is 0 or memory is
// exhausted.
void* AllocEventBlock(size_t size);
void FreeEventBlock(void* block);

// The one posting path of library threads. Posts the event to the main window
// (g_main_window) with normal priority and returns true; when there is no main window it
// destroys the event (which frees its block) and returns false. Each post is registered, so
// clearing the main-window pointer (Set_Main_Window(nullptr)) waits for posts in flight and
// never races with one. Safe from any thread; after this call the caller must not touch the
// event or its block again.
bool PostMainWindowEvent(QMyEvent* event);

// Shorthand: posts a QMyEvent(type, no sender, block, len) whose block is freed with
// FreeEventBlock.
bool PostMainWindowEvent(int type, void* block, int len);

// Posts a plain QEvent of the given type (no data) to the main window, on the same registered
// path; false when there is none.
bool PostMainWindowPlainEvent(int type);
