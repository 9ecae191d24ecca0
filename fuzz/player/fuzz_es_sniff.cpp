// Telling MPEG-TS from Annex-B H.264/H.265 on the first datagram or pulled bytes, and the
// start-code scan under it.
#include "es_ingest.h"

#include <cstdlib>

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    Sniff a = sniff_datagram(d, n);
    Sniff b = sniff_bytes(d, n);
    if (a.kind == StreamKind::Ts && (n % 188 != 0 || n == 0))
        std::abort(); // only whole aligned packets make a TS datagram
    for (const Sniff& s : {a, b}) {
        if ((s.kind == StreamKind::AnnexB) != (s.codec != EsCodec::Unknown))
            std::abort(); // an Annex-B stream always has its codec
    }
    for (EsCodec c : {EsCodec::H264, EsCodec::H265})
        begins_access_unit(c, d, n);

    // Every start code found is one, and none is skipped.
    size_t from = 0, found = 0;
    int sc = 0;
    for (long p; (p = find_start_code(d, n, from, &sc)) >= 0;) {
        size_t at = size_t(p);
        if (at < from || (sc != 3 && sc != 4) || at + size_t(sc) > n)
            std::abort();
        const uint8_t* s = d + at + (sc == 4 ? 1 : 0);
        if (s[0] != 0 || s[1] != 0 || s[2] != 1 || (sc == 4 && d[at] != 0))
            std::abort();
        from = at + size_t(sc);
        ++found;
    }
    size_t expect = 0;
    for (size_t i = 0; i + 3 <= n; ++i)
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1)
            ++expect;
    if (found != expect)
        std::abort();
    return 0;
}
