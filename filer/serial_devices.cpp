// The platform-neutral part of the serial device list: which ports name a device.
#include "serial_devices.h"

namespace filer {

std::vector<std::string> PortsOf(const std::string& device,
                                 const std::array<std::string, 4>& devices) {
  std::vector<std::string> ports;
  for (size_t i = 0; i < devices.size(); ++i)
    if (SameDevice(device, devices[i])) ports.push_back("COM" + std::to_string(i + 1));
  return ports;
}

}  // namespace filer
