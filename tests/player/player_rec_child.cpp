// Helper process for the recording tests: plays UDP on PORT, records to PATH (MP4), prints
// "RECORDING" and waits to be killed.
#include "streamplayer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    int h = startPlay("127.0.0.1", std::atoi(argv[1]), {}, {}, "", false, "", {}, DECODE_SOFTWARE);
    if (h <= 0 || !startRecd(argv[2], h, 1))
        return 1;
    std::printf("RECORDING\n");
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
