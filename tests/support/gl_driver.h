#pragma once
// GL tests: Mesa loads its DRI driver (swrast_dri.so, with LLVM) when the first context is made
// and unloads it when the last display connection closes. LeakSanitizer runs after that, so the
// driver's own allocations can no longer be attributed to it and its suppressions do not match.
// Loading the driver once more with RTLD_NODELETE keeps it mapped until the process ends.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace test_support {

inline bool KeepGlDriverLoaded()
{
    std::string dirs;
    if (const char* env = std::getenv("LIBGL_DRIVERS_PATH"))
        dirs = std::string(env) + ":";
    dirs += "/usr/lib/x86_64-linux-gnu/dri:/usr/lib/aarch64-linux-gnu/dri:/usr/lib/dri";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty()) {
            const std::string path = dir + "/swrast_dri.so";
            if (dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE))
                return true;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Every test program that includes this header keeps the driver from its start.
inline const bool kGlDriverKept = KeepGlDriverLoaded();

} // namespace test_support
