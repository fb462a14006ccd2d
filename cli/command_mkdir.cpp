// mkdir PATH: one make-directory request on the palmtop. The entry is looked up before
// and after, because the palmtop's reply does not tell whether the directory was made.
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
  filer.MakeDirectory(path);
  if (!LookUp(filer, path).IsDirectory())
    throw CommandError(failure + ": the palmtop did not make it");
  return 0;
}

}  // namespace

const Command& MkdirCommand() {
  static const Command command{"mkdir", "mkdir PATH", 1, 1, Execute};
  return command;
}

}  // namespace cli
