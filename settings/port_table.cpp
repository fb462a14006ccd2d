#include "port_table.h"

#include <cstdlib>

namespace settings {
namespace {

std::string KeyOf(size_t index) { return "COM" + std::to_string(index + 1); }

}  // namespace

std::string SettingsFilePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/Parlane.ini";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/Parlane.ini";
}

PortDevices ReadPortDevices(const TIniText& text, const PortDevices& defaults) {
  PortDevices devices;
  for (size_t i = 0; i < devices.size(); ++i)
    devices[i] = text.ReadString("Ports", KeyOf(i), defaults[i]);
  return devices;
}

void WritePortDevices(TIniText& text, const PortDevices& devices, const PortDevices& defaults) {
  const PortDevices now = ReadPortDevices(text, defaults);
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i] != now[i]) text.WriteString("Ports", KeyOf(i), devices[i]);
}

}  // namespace settings
