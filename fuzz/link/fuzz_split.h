// Feeds fuzz input to a reassembler in chunks whose sizes come from the input itself, so the
// fuzzer explores chunk boundaries as well as contents.
#pragma once
#include <cstddef>
#include <cstdint>

template <typename Feed>
void FeedInChunks(const uint8_t* data, size_t size, Feed feed)
{
    if (size == 0)
        return;
    const uint8_t plan = data[0];
    ++data;
    --size;
    size_t i = 0, k = 0;
    while (i < size) {
        // 0: everything at once (may exceed any buffer); otherwise 1..2047-byte pieces.
        size_t n = plan == 0 ? size : (static_cast<size_t>(plan) * (k * 7 + 3)) % 2047 + 1;
        if (n > size - i)
            n = size - i;
        feed(data + i, static_cast<int>(n));
        i += n;
        ++k;
    }
}
