// mkdir PATH: one make-directory request on the palmtop.
#include "command.h"

namespace cli {
namespace {

int Execute(CommandContext& context) {
  context.Link().MakeDirectory(context.args()[0]);
  return 0;
}

}  // namespace

const Command& MkdirCommand() {
  static const Command command{"mkdir", "mkdir PATH", 1, 1, Execute};
  return command;
}

}  // namespace cli
