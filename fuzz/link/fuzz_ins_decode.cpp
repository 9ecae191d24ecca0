// The navigation unit's record arithmetic on arbitrary 53-byte records: no undefined
// conversion (UBSan), a valid calendar date and time, and invalid values counted.
#include "ins_nav.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t rec[InsRecord::kSize] = {};
    std::memcpy(rec, data, size < sizeof rec ? size : sizeof rec);
    const InsDecoded d = DecodeInsRecordValues(rec);
    const CarrierNavRecord& n = d.nav;
    if (n.month < 1 || n.month > 12 || n.day < 1 || n.day > 31 || n.hour > 23 || n.minute > 59 ||
        n.second > 59 || n.centisecond > 99)
        std::abort();
    if (d.invalidFields < 0 || d.invalidFields > 7)
        std::abort();
    return 0;
}
