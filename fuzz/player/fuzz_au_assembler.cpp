// Cutting Annex-B H.264/H.265 into access units as UDP datagrams or pulled bytes arrive, with
// the unit ends a sender signals (short datagrams) and resyncs after losses, the parameter sets
// every key unit carries, and the metadata (SEI) units handed out of each access unit.
#include "es_ingest.h"
#include "fuzz_chunks.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>

using namespace sp;

namespace {

bool HasStartCode4(const uint8_t* p, size_t n)
{
    return n >= 5 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Byte 0: codec and which pieces end a unit / drop the stream; the rest goes to FeedPieces.
    const uint8_t ops = data[0];
    const EsCodec codec = (ops & 1) ? EsCodec::H265 : EsCodec::H264;
    ++data;
    --size;

    size_t in = 0, out = 0, boundaries = 0;
    bool fresh = true; // no unit but joining ones since the start or the last resync
    std::vector<uint8_t> scratch, joined;
    AuAssembler* self = nullptr;
    AuAssembler a(codec, [&](AccessUnit& au) {
        if (au.data.empty())
            std::abort();
        // Units before the stream's first usable key picture (at the start and after a resync)
        // are handed on marked joining (to be kept, not decoded); the first unit not so marked
        // is a key picture, and none after it is marked until the next resync.
        if (au.joining) {
            if (!fresh)
                std::abort();
        } else {
            if (fresh && !au.key)
                std::abort();
            fresh = false;
        }
        // A key unit carries every parameter set it needs (the latest ones put in where it came
        // without them; one joining the stream may lack them); apart from those, a unit is bytes
        // that were pushed.
        if (au.key && !au.joining &&
            (ParamSets().take(codec, au.data.data(), au.data.size()) & ParamSets::needed(codec)) !=
                ParamSets::needed(codec))
            std::abort();
        if (au.filled && (!au.key || au.filled_at + au.filled > au.data.size()))
            std::abort();
        out += au.data.size() - au.filled;
        joined.insert(joined.end(), au.data.begin(), au.data.begin() + long(au.filled_at));
        joined.insert(joined.end(), au.data.begin() + long(au.filled_at + au.filled), au.data.end());
        std::vector<uint8_t> ps = self->parameter_sets();
        if (!ps.empty() && !HasStartCode4(ps.data(), ps.size()))
            std::abort();
        for_each_sei_unit(codec, au.data.data(), au.data.size(), scratch,
                          [&](const uint8_t* u, size_t len) {
                              if (!HasStartCode4(u, len) || len > au.data.size() + 1)
                                  std::abort();
                              int t = nal_type(codec, u + 4);
                              if (!nal_is_sei(codec, t))
                                  std::abort();
                          });
    });
    self = &a;
    FeedPieces(data, size, [&](const uint8_t* p, size_t n, size_t k) {
        begins_access_unit(codec, p, n);
        a.push(p, n, (k & 1) ? AV_NOPTS_VALUE : int64_t(k) * 3600);
        in += n;
        if ((ops >> (1 + k % 6)) & 1) {
            a.boundary();
            ++boundaries;
        }
        if ((ops & 0x80) && k % 9 == 8) {
            a.resync();
            fresh = true;
        }
    });
    a.boundary();
    ++boundaries;
    // Units carry the pushed bytes (a unit ended early is padded to its header's length).
    if (out > in + 3 * boundaries)
        std::abort();
    // Cut only where units begin (and at the end): from the first unit handed out on, the units
    // are one run of the pushed bytes, each byte once and in order (bytes after the last
    // picture stay behind; the last unit may be padded by a zero byte).
    if ((ops >> 1) == 0 && !joined.empty()) {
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
