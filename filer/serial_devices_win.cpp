// The serial ports of a Windows machine: COM1 to COM256, each that the system knows a
// device for (QueryDosDeviceW). Nothing is opened.
#include <windows.h>

#include <cctype>

#include "serial_devices.h"
#include "wide_text_win.h"

namespace filer {
namespace {

// COM3 for COM3, \\.\COM3 and com3: the name that tells ports apart.
std::string PortName(const std::string& device) {
  std::string name = device.rfind("\\\\.\\", 0) == 0 ? device.substr(4) : device;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

std::vector<std::string> FindSerialDevices(const std::string&) {
  std::vector<std::string> found;
  wchar_t target[1024];
  for (int n = 1; n <= 256; ++n) {
    const std::string name = "COM" + std::to_string(n);
    if (::QueryDosDeviceW(Wide(name).c_str(), target, 1024) != 0) found.push_back(name);
  }
  return found;
}

bool SameDevice(const std::string& a, const std::string& b) { return PortName(a) == PortName(b); }

}  // namespace filer
