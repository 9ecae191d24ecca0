// The whole byte-stream input of the player as UDP datagrams or pulled bytes arrive: telling TS
// from Annex-B on the first bytes, the bytes held until then, the TS demultiplexer or the
// access-unit assembler after it, and units ended early by short datagrams.
#include "es_ingest.h"
#include "fuzz_chunks.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Byte 0: bit 0 datagrams (else pulled bytes); bit 1 datagrams of seven TS packets, the
    // last one short. Then FeedPieces' plan byte.
    const uint8_t ops = data[0];
    const bool datagram = ops & 1;
    ++data;
    --size;

    EsIngest es;
    int kinds = 0, codecs = 0;
    EsCodec last_codec = EsCodec::Unknown;
    size_t in = 0, out = 0;
    std::vector<uint8_t> scratch, joined;
    es.on_kind = [&](StreamKind k) {
        if (kinds++ || k == StreamKind::Unknown || codecs)
            std::abort(); // told once, before anything else
    };
    es.on_video_codec = [&](EsCodec c) {
        // Told at the start, and again only when the sender changes to the other codec.
        if (!kinds || c == EsCodec::Unknown || c == last_codec)
            std::abort();
        ++codecs;
        last_codec = c;
    };
    es.on_access_unit = [&](AccessUnit& au) {
        if (!codecs || !es.assembler() || au.data.empty())
            std::abort();
        out += au.data.size() - au.filled; // the parameter sets put in were not pulled
        joined.insert(joined.end(), au.data.begin(), au.data.begin() + long(au.filled_at));
        joined.insert(joined.end(), au.data.begin() + long(au.filled_at + au.filled), au.data.end());
        std::vector<uint8_t> ps = es.assembler()->parameter_sets();
        if (!au.joining && (ps.size() < 5 || ps[0] || ps[1] || ps[2] || ps[3] != 1))
            std::abort(); // a started stream has its parameter sets (units joining it need none)
        for_each_sei_unit(es.assembler()->codec(), au.data.data(), au.data.size(), scratch,
                          [](const uint8_t*, size_t) {});
    };
    es.on_audio_pes = [&](AVCodecID, const sp::AudioPes& pes) {
        const size_t n = pes.size;
        if (es.kind() != StreamKind::Ts || n == 0)
            std::abort();
    };
    int64_t now = 1000000;
    auto feed = [&](const uint8_t* p, size_t n) {
        now += 33333;
        es.push(p, n, now, datagram);
        in += n;
        if (es.held() > EsIngest::kSniffLimit || (es.kind() != StreamKind::Unknown && es.held()))
            std::abort();
    };
    if (ops & 2) {
        for (size_t i = 0; i < size; i += 7 * 188)
            feed(data + i, std::min(size - i, size_t(7 * 188)));
    } else {
        FeedPieces(data, size, [&](const uint8_t* p, size_t n, size_t) { feed(p, n); });
    }
    es.end();
    // Each unit ended early may be padded by a byte (no more than one per piece and the end).
    if (out > in + 2 * (size + 1))
        std::abort();
    // Pulled Annex-B is cut only where units begin (and at the end): the units handed out are
    // one run of the pulled bytes, each byte once and in order (the last may be zero-padded).
    // (A codec change ends the unit before the new stream's parameter sets early.)
    if (!datagram && !(ops & 2) && es.kind() == StreamKind::AnnexB && codecs == 1 && !joined.empty()) {
        const size_t pushed = size - 1; // data[0] is the piece plan
        const uint8_t* first = data + 1;
        const uint8_t* last = data + 1 + pushed;
        auto within = [&](size_t body) {
            std::boyer_moore_horspool_searcher<const uint8_t*> in(joined.data(), joined.data() + body);
            return body <= pushed && std::search(first, last, in) != last;
        };
        if (!within(joined.size()) && !(joined.back() == 0 && within(joined.size() - 1)))
            std::abort();
    }
    return 0;
}
