// ping: opens the port, connects and hangs up; a quick test of the cable and the speed.
#include "command.h"

namespace cli {
namespace {

int Execute(CommandContext& context) {
  context.Link();
  context.out() << "Connected on " << context.PortName() << " at " << context.Baud() << " bit/s.\n";
  return 0;
}

}  // namespace

const Command& PingCommand() {
  static const Command command{"ping", "ping", 0, 0, Execute};
  return command;
}

}  // namespace cli
