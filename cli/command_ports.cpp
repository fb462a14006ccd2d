// ports: lists the serial devices found on this machine, one a line, each with the COM
// ports the settings map to it. Nothing is opened for the link.
#include "command.h"
#include "serial_devices.h"

namespace cli {
namespace {

int Execute(CommandContext& context) {
  const std::array<std::string, 4> devices = context.LinkSettings().devices;
  for (const std::string& device : filer::FindSerialDevices(context.env().device_root)) {
    context.out() << device;
    const std::vector<std::string> ports = filer::PortsOf(device, devices);
    for (size_t i = 0; i < ports.size(); ++i) context.out() << (i == 0 ? "\t" : " ") << ports[i];
    context.out() << "\n";
  }
  return 0;
}

}  // namespace

const Command& PortsCommand() {
  static const Command command{"ports", "ports", 0, 0, Execute};
  return command;
}

}  // namespace cli
