// rm PATH: one delete request for a remote file or empty directory.
#include "command.h"

namespace cli {
namespace {

int Execute(CommandContext& context) {
  context.Link().DeleteEntry(context.args()[0]);
  return 0;
}

}  // namespace

const Command& RmCommand() {
  static const Command command{"rm", "rm PATH", 1, 1, Execute};
  return command;
}

}  // namespace cli
