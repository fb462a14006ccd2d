// mkdir PATH: one make-directory request on the palmtop, refused for a path that exists
// already; the request checks that the directory is there. A last name that is not an 8.3
// name, or is a DOS device name, is mapped as put maps names, and the command says so.
#include "command.h"
#include "dos_name_lookup.h"
#include "dos_name_map.h"
#include "remote_lookup.h"
#include "remote_names.h"

namespace cli {
namespace {

int Execute(CommandContext& context) {
  std::string path = context.args()[0];
  const std::string failure = "Couldn't make directory " + Printable(path);
  filer::TFiler& filer = context.Link();
  // The last name as DOS would hold it: a long name would be cut to 8.3 and a device name
  // would make no directory, so either gets the name put would give it.
  const size_t slash = path.find_last_of("\\:");
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string leaf = path.substr(dir.size());
  const std::string plain = filer::DosNameOf(leaf, filer.CodePage);
  const bool device = filer::IsDeviceName(plain, filer.CodePage);
  std::string note;
  if (!leaf.empty() && !dir.empty() &&
      (device || !filer::SameDosName(plain, leaf, filer.CodePage))) {
    const filer::ChosenDosName chosen =
        filer::ChooseDosName(filer, dir, leaf, true, context.options().retries);
    if (chosen.name.empty()) throw CommandError(failure + ": no free DOS name is left for it");
    path = dir + chosen.name;
    if (chosen.exists) throw CommandError(failure + ": " + Printable(path) + " already exists");
    note = device ? Printable(plain) + " is a DOS device name: made " + Printable(path)
                  : "Made " + Printable(path) + " as the DOS name of " + Printable(leaf);
  }
  if (LookUp(filer, path).Found()) throw CommandError(failure + ": it already exists");
  if (!filer.MakeDirectory(path)) throw CommandError(failure + ": the palmtop did not make it");
  if (!note.empty()) context.out() << note << ".\n";
  return 0;
}

}  // namespace

const Command& MkdirCommand() {
  static const Command command{"mkdir", "mkdir PATH", 1, 1, Execute};
  return command;
}

}  // namespace cli
