// Cutting Annex-B H.264/H.265 into access units as UDP datagrams or pulled bytes arrive, with
// the unit ends a sender signals (short datagrams) and resyncs after losses, and the metadata
// (SEI) units handed out of each access unit.
#include "es_ingest.h"
#include "fuzz_chunks.h"

#include <cstdlib>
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

    size_t in = 0, out = 0, boundaries = 0, units = 0;
    std::vector<uint8_t> scratch;
    AuAssembler* self = nullptr;
    AuAssembler a(codec, [&](AccessUnit& au) {
        if (au.data.empty())
            std::abort();
        if (units++ == 0 && !au.key)
            std::abort(); // the stream starts on a key picture
        out += au.data.size();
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
        if ((ops & 0x80) && k % 9 == 8)
            a.resync();
    });
    a.boundary();
    ++boundaries;
    // Units carry the pushed bytes (a unit ended early is padded to its header's length).
    if (out > in + 3 * boundaries)
        std::abort();
    return 0;
}
