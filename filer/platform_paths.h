// Where things are by default on this platform: the devices of the serial ports and the
// trace file. One implementation a platform (platform_paths_unix.cpp, _win.cpp).
#pragma once

#include <array>
#include <string>

namespace filer {

// The devices of COM1..COM4 where nothing else is said: /dev/ttyS0 to /dev/ttyS3 on POSIX,
// the ports themselves (COM1 to COM4) on Windows.
std::array<std::string, 4> DefaultPortDevices();

// The debug trace file where the settings name none: on POSIX parlane-FILER.OUT in
// $XDG_RUNTIME_DIR, else in $XDG_CACHE_HOME or ~/.cache; %TEMP%\FILER.OUT on Windows.
std::string DefaultDebugFileName();

}  // namespace filer
