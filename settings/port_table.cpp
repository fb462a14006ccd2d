/*
 * Ties array index 0 to 3 to the keys COM1 to COM4, for reading and for writing back what differs.
 */
#include "port_table.h"

namespace settings {
namespace {

std::string KeyOf(size_t index) { return "COM" + std::to_string(index + 1); }

}  // namespace

PortDevices ReadPortDevices(const TIniText& text, const PortDevices& defaults) {
  PortDevices devices;
  for (size_t i = 0; i < devices.size(); ++i)
    devices[i] = text.ReadString("Ports", KeyOf(i), defaults[i]);
  return devices;
}

void WritePortDevices(TIniText& text, const PortDevices& devices, const PortDevices& defaults) {
  const PortDevices now = ReadPortDevices(text, defaults);
  // If WriteString raises for one port, the changes for the ports before it are already in text.
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i] != now[i]) text.WriteString("Ports", KeyOf(i), devices[i]);
}

}  // namespace settings
