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

} // namespace test_support
