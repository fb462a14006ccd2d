// mkdir PATH: one make-directory request on the palmtop, refused for a path that exists
// already; the request checks that the directory is there.
#include "command.h"
#include "remote_lookup.h"
#include "remote_names.h"

namespace cli {
namespace {

int Execute(CommandContext& context) {
  const std::string& path = context.args()[0];
  const std::string failure = "Couldn't make directory " + Printable(path);
  filer::TFiler& filer = context.Link();
  if (LookUp(filer, path).Found()) throw CommandError(failure + ": it already exists");
  if (!filer.MakeDirectory(path)) throw CommandError(failure + ": the palmtop did not make it");
  return 0;
}

}  // namespace

const Command& MkdirCommand() {
  static const Command command{"mkdir", "mkdir PATH", 1, 1, Execute};
  return command;
}

}  // namespace cli
