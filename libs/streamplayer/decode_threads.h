// Choice of the video decoder's threading from the decode time measured on the stream itself.
//
// Slice threads add no delay, but a stream coded as one slice per picture (what most cameras
// send) then decodes on one core. Frame threads spread consecutive pictures over cores at the
// cost of one frame period of delay per extra thread. The player decodes the first pictures
// with slice threads, measures the time per picture, and asks this choice; pure, no state.
#pragma once

namespace sp {

struct DecodeThreading {
    int frameThreads = 0;     // 0: slice threads only; otherwise frame threads (slices too)
    double addedDelayMs = 0;  // delay the frame threads add: (frameThreads - 1) frame periods
};

// Decode time per picture above this share of the frame period leaves too little headroom
// (key frames, a busy machine): frame threads are taken.
constexpr double kDecodeHeadroom = 0.6;
// Pictures measured before the choice (about a second at 30 fps, one key frame included).
constexpr int kDecodeSamples = 30;

// decodeMs: mean time per picture with slice threads (CPU time of the decoding thread); periodMs: the stream's frame
// period; cores: cores the decoder may use. Frame threads: the fewest that bring each thread's
// share of the pictures within the headroom, at least 2, at most `cores`. Unknown or
// nonsensical figures (zero, negative, NaN) keep slice threads.
DecodeThreading ChooseDecodeThreading(double decodeMs, double periodMs, int cores);

// Threads a decoder gets: the cores the calling thread may run on (its affinity, which
// `taskset` sets), at most 4.
int DecoderCores();

}  // namespace sp
