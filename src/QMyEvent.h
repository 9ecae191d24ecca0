#pragma once
// The program's own event, and the one way library threads hand data to the main window.
#include <QEvent>
#include <cstddef>

class QObject;

// Custom event numbers, counted from QEvent::User. 1005 and 1006 are not used.
enum MyEventType {
    EVT_CMD_BTN_PRESS = QEvent::User,  // 1000, sent by QMyCmdBtn, sender = button, no block
    EVT_CMD_BTN_RELEASE = 1001,        // sent by QMyCmdBtn, sender = button, no block
    EVT_REPLAY_START = 1002,           // plain QEvent, no data
    EVT_REPLAY_END = 1003,             // plain QEvent, no data
    EVT_POD_TELEMETRY = 1004,          // block: one 60-byte PodTelemetryRecord, len 0
    EVT_PAYLOAD_FRAME = 1007,          // block: reply body (uint16 id LE + data), len = body length
    EVT_INS_RECORD = 1008,             // block: one 53-byte navigation-unit record, len 0
    EVT_VIDEO_FRAME = 1009,            // block: one DecodedFrameRecord, len 0
    EVT_CARRIER_NAV_RECORD = 1010,     // block: one 30-byte CarrierNavRecord, len 0
};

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
