// Navigation UDP input reassembly (1024-byte buffer, 44-byte frames).
#include "fuzz_split.h"
#include "link_frames.h"
#include "link_reassembly.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NavUdpReassembler r;
    r.onRecord = [](const uint8_t* rec) {
        uint8_t back[CarrierNavRecord::kSize];
        // Reading a framed record and writing it back must give the same bytes, so Read and Write
        // stay exact inverses on any 44 bytes.
        CarrierNavRecord::Read(rec).Write(back);
        for (int i = 0; i < CarrierNavRecord::kSize; ++i)
            if (back[i] != rec[i])
                std::abort();  // the record is carried unchanged
    };
    FeedInChunks(data, size, [&r](const uint8_t* p, int n) {
        r.Feed(p, n);
        // Checked after each chunk, including plan 0's single chunk that holds the whole input.
        if (r.Held() < 0 || r.Held() > NavUdpReassembler::kBufferSize)
            std::abort();
    });
    return 0;
}
