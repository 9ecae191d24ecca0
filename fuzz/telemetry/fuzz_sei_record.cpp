// The metadata record check on arbitrary bytes: the first input byte picks the codec (0, 1 or
// an unknown one), the rest is the metadata unit. Nothing is read outside the unit; an accepted
// record carries its own checksum relation (recomputed from the record with the codec's
// header), and the unit it came from had at least one byte after its 00 80 trailer, so the input
// is longer than the unit.
#include "link_frames.h"
#include "sei_extract.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const int codec = data[0] % 3;
    uint8_t rec[kSeiTelemetryRecordSize];
    const bool ok = ExtractSeiRecord(data + 1, int(size - 1), codec, rec);
    if (ok && codec == 2)
        std::abort();
    if (ok) {
        // Start code, NAL header, type, size, record, trailer: escapes only add to it.
        const size_t unit = (codec == 0 ? 5u : 6u) + 2u + size_t(kSeiTelemetryRecordSize) + 2u;
        if (size - 1 <= unit)
            std::abort();
        // Sum of start code, NAL header, type 5, size 97 and record bytes 0..95.
        const unsigned head = codec == 0 ? (1 + 0x06 + 5 + 97) : (1 + 0x4E + 0x01 + 5 + 97);
        if (uint8_t(head + unsigned(ByteSum(rec, 96))) != rec[96])
            std::abort();
    }
    return 0;
}
