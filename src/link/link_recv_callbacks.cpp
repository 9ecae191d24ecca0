/*
 * Connects the command-port library's receive callbacks to three process-wide reassemblers, one
 * per input. Each reassembler's sink copies every checked frame into an event block and posts it
 * to the main window. The callbacks only feed bytes, so all parsing runs on the library's thread
 * and the main thread sees only the posted copies.
 */
#include "link_recv_callbacks.h"

#include "QMyEvent.h"
#include "link_frames.h"
#include "link_reassembly.h"

#include <QtGlobal>

#include <cstring>

namespace {

// When AllocEventBlock returns null, the frame is dropped and nothing is posted.
void PostCopy(MyEventType type, const uint8_t* bytes, int size, int len)
{
    void* block = AllocEventBlock(static_cast<size_t>(size));
    if (!block)
        return;
    std::memcpy(block, bytes, static_cast<size_t>(size));
    PostMainWindowEvent(type, block, len);
}

// One reassembler per input for the life of the process (never cleared by a reconnection).
struct ControlLinkInput {
    ControlLinkReassembler r;
    ControlLinkInput()
    {
        r.onTelemetry = [](const uint8_t* rec) {
            PostCopy(EVT_POD_TELEMETRY, rec, PodTelemetryRecord::kSize, 0);
        };
        // A reply block posts LEN as its event length so the receiver knows its size; the
        // fixed-size records post 0.
        r.onReply = [](const uint8_t* block, int len) { PostCopy(EVT_PAYLOAD_FRAME, block, len, len); };
    }
};

struct InsSerialInput {
    InsSerialReassembler r;
    InsSerialInput()
    {
        r.onRecord = [](const uint8_t* rec) { PostCopy(EVT_INS_RECORD, rec, 53, 0); };
    }
};

struct NavUdpInput {
    NavUdpReassembler r;
    NavUdpInput()
    {
        r.onRecord = [](const uint8_t* rec) {
            PostCopy(EVT_CARRIER_NAV_RECORD, rec, CarrierNavRecord::kSize, 0);
        };
    }
};

// Each sink is set in its constructor, and each global is fed only by its own callback below.
ControlLinkInput g_controlInput;
InsSerialInput g_insSerialInput;
NavUdpInput g_navUdpInput;

void QtLog(const char* message) { qWarning("%s", message); }

} // namespace

void Cmd_Recv_Callback(const uint8_t* data, int len, int)
{
    g_controlInput.r.Feed(data, len);
}

void OnInsSerialData(const uint8_t* data, int len, int)
{
    g_insSerialInput.r.Feed(data, len);
}

void OnInsUdpData(const uint8_t* data, int len, int)
{
    g_navUdpInput.r.Feed(data, len);
}

void InstallLinkQtLog()
{
    SetLinkLogFn(QtLog);
}
