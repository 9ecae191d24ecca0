// Text the player takes from its caller's settings: the "key=value;..." options, the
// "timeout" option, UDP addresses and recording paths.
#include "sp_util.h"

#include <cstdlib>
#include <string>

using namespace sp;

// Feeds one input string to the option, timeout, UDP-address and parent-directory parsers and
// aborts when a result breaks its rule.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string s(reinterpret_cast<const char*>(data), size);
    const char* ws = " \t\r\n";
    for (const auto& kv : parse_options(s)) {
        const std::string& k = kv.first;
        const std::string& v = kv.second;
        if (k.empty() || k.find_first_of(";=") != std::string::npos || v.find(';') != std::string::npos)
            std::abort();
        if (k.find_first_of(ws) == 0 || k.find_last_of(ws) == k.size() - 1)
            std::abort(); // keys are trimmed
        if (!v.empty() && (v.find_first_of(ws) == 0 || v.find_last_of(ws) == v.size() - 1))
            std::abort(); // values too
    }

    int64_t t = parse_timeout_us(s, 123);
    // 123 is the fallback that signals no timeout was taken; any other result must lie in 1 ..
    // 3600 × 1 000 000 µs, one hour.
    if (t != 123 && (t <= 0 || t > 3600LL * 1000000))
        std::abort();

    // Given ports cover zero, an in-range value, a negative one and one above 65535; only 5000
    // must come back as the port.
    for (int given : {0, 5000, -1, 70000}) {
        std::string host;
        int port = 0;
        if (parse_udp_address(s, given, &host, &port)) {
            if (port < 1 || port > 65535 || host.size() > s.size())
                std::abort();
            if (given > 0 && given <= 65535 && port != given)
                std::abort();
        }
    }

    std::string parent = parent_dir(s);
    // The parent must be a prefix of the path; "/" is exempt.
    if (parent.size() > s.size() || (parent != "/" && s.compare(0, parent.size(), parent) != 0))
        std::abort();
    return 0;
}
