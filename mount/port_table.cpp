/*
 * Locates the per-user settings file and reads from it which device stands behind each of the four
 * ports.
 */
#include "port_table.h"

#include <cstdlib>

#include "ini_file.h"

namespace mount {

std::string SettingsFilePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty value is passed over in favour of HOME.
  if (config && *config == '/') return std::string(config) + "/Parlane.ini";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/Parlane.ini";
}

std::array<std::string, 4> PortDevices(const std::string& path,
                                       const std::array<std::string, 4>& defaults) {
  const TIniText ini = TIniFile(path).Load();  // one read serves the four ports
  std::array<std::string, 4> devices = defaults;
  // Keys count from 1: i = 3 reads COM4.
  for (size_t i = 0; i < devices.size(); ++i)
    devices[i] = ini.ReadString("Ports", "COM" + std::to_string(i + 1), defaults[i]);
  return devices;
}

}  // namespace mount
