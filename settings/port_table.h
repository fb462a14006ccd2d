// Where the settings file lives, and its [Ports] table: the device behind each of COM1 to
// COM4 (COM1=/dev/ttyUSB0 and so on), shared by the window, parlane-cli and parlane-mount
// so that a port number means the same device to all of them.
#pragma once

#include <array>
#include <string>

#include "ini_text.h"

namespace settings {

// COM1..COM4's devices, index 0..3.
using PortDevices = std::array<std::string, 4>;

// The settings file: $XDG_CONFIG_HOME/Parlane.ini when that is an absolute path, else
// ~/.config/Parlane.ini; on Windows %APPDATA%\Parlane\Parlane.ini
// (settings_path_unix.cpp, settings_path_win.cpp).
std::string SettingsFilePath();

// The devices the [Ports] section of text names, over defaults where it is silent.
PortDevices ReadPortDevices(const TIniText& text, const PortDevices& defaults);

// Writes COMn=device for each port whose device differs from what text gives it now (with
// defaults where the section is silent), so that an unchanged port adds no line. Raises
// as TIniText::WriteString does.
void WritePortDevices(TIniText& text, const PortDevices& devices, const PortDevices& defaults);

}  // namespace settings
