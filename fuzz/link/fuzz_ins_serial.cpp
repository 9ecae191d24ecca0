// Navigation serial port reassembly (120-byte buffer, 58-byte frames).
#include "fuzz_split.h"
#include "ins_nav.h"
#include "link_reassembly.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InsSerialReassembler r;
    // Each framed record goes through the value decoding, so sanitizers check the decode on every
    // record the reassembler frames; the result is dropped.
    r.onRecord = [](const uint8_t* rec) { (void)DecodeInsRecordValues(rec); };
    FeedInChunks(data, size, [&r](const uint8_t* p, int n) {
        r.Feed(p, n);
        // After every chunk, including one larger than the buffer, the held count must stay within
        // 0..kBufferSize.
        if (r.Held() < 0 || r.Held() > InsSerialReassembler::kBufferSize)
            std::abort();
    });
    return 0;
}
