// The device behind each port number, from the [Ports] table of the settings file
// "Parlane.ini" in the user's configuration directory (COM1=/dev/ttyUSB0 and so on); the
// defaults stand where the table is silent.
#pragma once

#include <array>
#include <string>

namespace mount {

// The settings file's path: $XDG_CONFIG_HOME/Parlane.ini, else ~/.config/Parlane.ini.
std::string SettingsFilePath();

// COM1..COM4's devices as the settings file at path names them over defaults.
std::array<std::string, 4> PortDevices(const std::string& path,
                                       const std::array<std::string, 4>& defaults);

}  // namespace mount
