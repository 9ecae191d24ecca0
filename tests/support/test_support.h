#pragma once
// Helpers shared by the station's test programs.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

// The station reads and writes one configuration file ("appCfg.ini", by default next to its
// binary, which every test program shares). A test that builds the main window or the settings
// dialog calls this first, so the station uses "appCfg.ini" in the test's own working folder
// instead (through VISTREL_CONFIG, unless that is set already); the folder of that file is also
// the station's data folder (default recording and telemetry folders).
inline void UseWorkingFolderConfig()
{
    if (std::getenv("VISTREL_CONFIG"))
        return;
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (!ec)
        setenv("VISTREL_CONFIG", (cwd / "appCfg.ini").string().c_str(), 1);
}

// A bound on a wait, `ms` being its figure for a quiet machine, times the factor the test's
// CTest entry sets for a build with sanitizers on a busy machine (VISTREL_TEST_TIMEOUT_SCALE;
// 1 when the program runs by hand). A bound only ends a wait for something that does not come:
// a test waits for the event itself, and the bound is generous.
inline int ScaledMs(int ms)
{
    const char* f = std::getenv("VISTREL_TEST_TIMEOUT_SCALE");
    const int scale = f ? std::atoi(f) : 1;
    return scale > 1 ? ms * scale : ms;
}

} // namespace test_support
