/*
 * Turns a measured per-picture decode time into a frame-thread count and the delay it adds, and
 * counts the cores a decoder may use from the calling thread's affinity, capped at 4.
 */
#include "decode_threads.h"

#include <algorithm>
#include <cmath>
#include <sched.h>
#include <thread>

namespace sp {

DecodeThreading ChooseDecodeThreading(double decodeMs, double periodMs, int cores)
{
    DecodeThreading d;
    if (!(decodeMs > 0) || !(periodMs > 0) || !std::isfinite(decodeMs) || !std::isfinite(periodMs) || cores < 2)
        return d;
    const double budget = kDecodeHeadroom * periodMs;
    if (decodeMs <= budget)
        return d;
    // Example: decodeMs 25 and periodMs 33.3 give a budget of 20, so need is ceil(1.25) = 2; with
    // 4 cores that is 2 threads, adding 33.3 ms.
    const double need = std::ceil(decodeMs / budget);
    d.frameThreads = int(std::min<double>(cores, std::max(2.0, need)));
    d.addedDelayMs = (d.frameThreads - 1) * periodMs;
    return d;
}

int DecoderCores()
{
    int n = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        n = CPU_COUNT(&set);
    if (n <= 0)
        n = int(std::thread::hardware_concurrency());
    // When neither affinity nor hardware_concurrency gives a count, 2 is assumed.
    return n <= 0 ? 2 : std::min(n, 4);
}

}  // namespace sp
