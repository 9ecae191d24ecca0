#pragma once
// Helpers shared by the station's test programs.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace test_support {

// The station keeps "appCfg.ini" next to its binary. A test that builds the main window or the
// settings dialog runs from a copy of itself in its own working folder, so the configuration
// file it reads and writes is its own. Call first thing in main: in the original process it
// starts the copy in its place and returns only on failure (false); in the copy it returns true.
inline bool RunFromWorkingFolder(char** argv)
{
    namespace fs = std::filesystem;
    static const char kFlag[] = "VISTREL_TEST_RELOCATED";
    if (getenv(kFlag))
        return true;
    setenv(kFlag, "1", 1);
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const fs::path cwd = fs::current_path(ec);
    if (ec)
        return false;
    fs::path target = exe;
    if (exe.parent_path() != cwd) {
        target = cwd / exe.filename();
        fs::remove(target, ec);
        fs::create_hard_link(exe, target, ec);  // a link is instant; a copy where links fail
        if (ec)
            fs::copy_file(exe, target, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return false;
    }
    execv(target.c_str(), argv);
    perror("execv");
    return false;
}

} // namespace test_support
