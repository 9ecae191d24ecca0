// Control link reassembly: telemetry and reply frames from arbitrary bytes in arbitrary chunks.
#include "fuzz_split.h"
#include "link_frames.h"
#include "link_reassembly.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ControlLinkReassembler r;
    r.onTelemetry = [](const uint8_t* rec) {
        const PodTelemetryRecord t = PodTelemetryRecord::Read(rec);
        // Positions arrive converted and in range, or as 0.
        if (t.targetLon < -1800000000 || t.targetLon > 1800000000 || t.targetLat < -900000000 ||
            t.targetLat > 900000000)
            std::abort();
    };
    r.onReply = [](const uint8_t* block, int len) {
        if (len < 2 || len > 255)
            std::abort();
        volatile uint8_t sink = 0;
        for (int i = 0; i < len; ++i)
            sink ^= block[i];  // the whole block must be readable
    };
    FeedInChunks(data, size, [&r](const uint8_t* p, int n) {
        r.Feed(p, n);
        if (r.Held() < 0 || r.Held() > ControlLinkReassembler::kBufferSize)
            std::abort();
    });
    return 0;
}
