// MPEG-TS as it comes from a socket or a pull callback: the PAT/PMT, the video PES cut into
// access units (wired as the player wires it), the audio PES and the AAC header read from the
// first one.
#include "es_ingest.h"
#include "fuzz_chunks.h"
#include "recorder.h"

#include <cstdlib>
#include <memory>

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<AuAssembler> as;
    std::vector<uint8_t> scratch;
    size_t video_in = 0, video_out = 0, boundaries = 0;
    TsDemux ts;
    ts.on_video_codec = [&](EsCodec c) {
        if (c != EsCodec::H264 && c != EsCodec::H265)
            std::abort();
        if (as && as->codec() == c)
            return; // the same codec on another stream: the assembler goes on, as the player's does
        // A first video stream, or an encoder restarted with another codec: a new assembler.
        as.reset(new AuAssembler(c, [&](AccessUnit& au) {
            video_out += au.data.size() - au.filled; // the parameter sets put in were not pushed
            for_each_sei_unit(as->codec(), au.data.data(), au.data.size(), scratch,
                              [](const uint8_t*, size_t) {});
        }));
    };
    ts.on_video = [&](const uint8_t* d, size_t n, int64_t pts, int64_t dts, bool pes_start) {
        if (!as)
            std::abort(); // video bytes before the program told the codec
        if (n > 184)
            std::abort();
        if (pes_start) {
            as->boundary();
            ++boundaries;
        }
        as->push(d, n, pts, dts);
        video_in += n;
    };
    ts.on_video_end = [&] {
        as->boundary();
        ++boundaries;
    };
    ts.on_video_discontinuity = [&] { as->lost(); };
    ts.on_audio_pes = [&](AVCodecID c, const sp::AudioPes& pes) {
        const uint8_t* d = pes.data;
        const size_t n = pes.size;
        if (n == 0 || n > (1u << 20))
            std::abort();
        if (c == AV_CODEC_ID_AAC) {
            AVCodecParameters* par = avcodec_parameters_alloc();
            if (aac_par_from_adts(d, n, par) &&
                (par->extradata_size != 2 || par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0))
                std::abort();
            avcodec_parameters_free(&par);
        }
    };
    FeedPieces(data, size, [&](const uint8_t* p, size_t n, size_t) {
        ts.mark();
        ts.push(p, n);
        if (ts.first_video_pusi() < -1 || ts.first_video_pusi() > 1)
            std::abort();
    });
    if (as) {
        as->boundary();
        ++boundaries;
    }
    if (video_out > video_in + 3 * boundaries)
        std::abort();
    return 0;
}
