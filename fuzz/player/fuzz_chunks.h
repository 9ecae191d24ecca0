// Splits fuzz input into the pieces a socket or a pull callback would hand over. The first byte
// picks the piece sizes, so the fuzzer explores piece boundaries as well as contents.
#pragma once
#include <cstddef>
#include <cstdint>

template <typename Feed>
void FeedPieces(const uint8_t* data, size_t size, Feed feed)
{
    if (size == 0)
        return;
    const uint8_t plan = data[0];
    ++data;
    --size;
    size_t i = 0, k = 0;
    while (i < size) {
        // 0: everything at once; 1..187: TS-sized and smaller pieces; otherwise up to 2 KB.
        size_t n = plan == 0 ? size
                   : plan < 188 ? (plan * (k * 5 + 1)) % 188 + 1
                                : (size_t(plan) * (k * 7 + 3)) % 2047 + 1;
        if (n > size - i)
            n = size - i;
        feed(data + i, n, k);
        i += n;
        ++k;
    }
}
