// rm PATH: one delete request for a remote file or empty directory. The entry is looked up
// first, so that only what the user named is deleted; the delete checks that it is gone.
#include "command.h"
#include "remote_lookup.h"
#include "remote_names.h"

namespace cli {
namespace {

int Execute(CommandContext& context) {
  const std::string& path = context.args()[0];
  const std::string failure = "Couldn't delete " + Printable(path);
  filer::TFiler& filer = context.Link();
  const RemoteLookup before = LookUp(filer, path);
  if (!before.Found()) throw CommandError(failure + ": it is not on the palmtop");
  // One request may remove only what the user named, not every match of a wildcard.
  if (!before.Single())
    throw CommandError(failure + ": it names " + std::to_string(before.entries.size()) +
                       " entries");
  if (!filer.DeleteEntry(path))
    throw CommandError(failure +
                       ": the palmtop kept it (a directory that is not empty, or "
                       "a read-only file)");
  return 0;
}

}  // namespace

const Command& RmCommand() {
  static const Command command{"rm", "rm PATH", 1, 1, Execute};
  return command;
}

}  // namespace cli
