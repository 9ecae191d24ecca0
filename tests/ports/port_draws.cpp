// Draws ports from the C++ tests' picker (support/test_ports.h) for check_ports.py: prints
// "port N" for each of the N asked for (0 where the picker found none), then "drawn", and holds
// them (the locks live as long as the process) until its standard input ends.
#include "test_ports.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 1;
    for (int i = 0; i < n; ++i)
        std::printf("port %d\n", test_support::ReservePort());
    std::printf("drawn\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
