#include "sei_extract.h"

#include <cstring>
#include <vector>

#include "link_frames.h"

bool ExtractSeiRecord(const uint8_t* data, int len, int codec, uint8_t* out97)
{
    static const uint8_t kH264[] = {0, 0, 0, 1, 0x06};
    static const uint8_t kH265[] = {0, 0, 0, 1, 0x4E, 0x01};
    const uint8_t* pattern = codec == 0 ? kH264 : codec == 1 ? kH265 : nullptr;
    if (!pattern || !data || len <= 0 || !out97)
        return false;
    const int h = codec == 0 ? int(sizeof kH264) : int(sizeof kH265);

    // Working copy without emulation-prevention bytes (00 00 03 -> 00 00; a 03 in the last byte
    // stays), in one pass: a unit full of escapes costs no more than any other.
    std::vector<uint8_t> b;
    b.reserve(size_t(len));
    int r = 0;
    while (r + 3 < len) {
        if (data[r] == 0 && data[r + 1] == 0 && data[r + 2] == 3) {
            b.push_back(0);
            b.push_back(0);
            r += 3;
        } else {
            b.push_back(data[r]);
            ++r;
        }
    }
    b.insert(b.end(), data + r, data + len);
    const int n = int(b.size());

    int p = 0;
    for (; p + h + 4 < n; ++p)
        if (std::memcmp(&b[size_t(p)], pattern, size_t(h)) == 0)
            break;
    if (p + h + 4 >= n)
        return false;
    if (b[size_t(p + h)] != 5)
        return false;
    const int s = b[size_t(p + h + 1)];
    // The unit (start code through the two trailer bytes) must lie inside the buffer with at
    // least one byte after it: a unit that ends the buffer is not taken.
    if (p + h + 4 + s >= n)
        return false;
    if (uint8_t(ByteSum(&b[size_t(p)], h + s + 1)) != b[size_t(p + h + s + 1)])
        return false;
    if (b[size_t(p + h + s + 2)] != 0x00 || b[size_t(p + h + s + 3)] != 0x80)
        return false;
    if (s != kSeiTelemetryRecordSize)
        return false;
    std::memcpy(out97, &b[size_t(p + h + 2)], kSeiTelemetryRecordSize);
    return true;
}
