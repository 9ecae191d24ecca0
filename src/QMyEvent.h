#pragma once
// The program's own event, and the one way library threads hand data to the main window.
#include <QEvent>
#include <cstddef>

class QObject;

// Custom event numbers, counted from QEvent::User and used as raw numbers (not registered with
// Qt). They are QEvent::Type constants so they compare and switch against QEvent::type()
// without casts. 1005 and 1006 are not used.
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

// Carries a sender, a heap data block and its length. The destructor never frees the block:
// whoever handles the event frees it with FreeEventBlock.
class QMyEvent : public QEvent {
public:
    QMyEvent(int type, QObject* sender, void* data, int len);
    ~QMyEvent() override;

    QObject* m_sender;
    void* m_data;
    int m_len;
};

// The one allocator for event data blocks (a poster allocates with it, the handler frees with
// FreeEventBlock). Returns null when size is 0 or memory is exhausted.
void* AllocEventBlock(size_t size);
void FreeEventBlock(void* block);

// Posting rule: posts a QMyEvent(type, no sender, block, len) to the main window
// (g_main_window) with normal priority and returns true; when there is no main window it frees
// the block and returns false. Safe from any thread. After this call the caller must not touch
// the block again.
bool PostMainWindowEvent(int type, void* block, int len);

// Posts a plain QEvent of the given type (no data) to the main window; false when there is none.
bool PostMainWindowPlainEvent(int type);
