// ls DIR: lists a remote directory, one tab-separated line an entry in the palmtop's
// order: name, size, date (d.m.yyyy), the HSRA letters and "dir" or "file".
// ls -r DIR: the whole tree, one search a directory, each directory's entries before
// those of its subdirectories; the first field is the path relative to DIR.
#include "command.h"
#include "entry_format.h"
#include "remote_lookup.h"
#include "remote_names.h"
#include "tree_walk.h"

namespace cli {
namespace {

void PrintEntry(std::ostream& out, const std::string& name, const filer::TFileObject& f) {
  out << Printable(name) << '\t' << f.Size() << '\t' << filer::DateText(f) << '\t'
      << filer::AttributeLetters(f) << '\t'
      << (f.Attributes().Contains(filer::TFileAttr::ftDirectory) ? "dir" : "file") << '\n';
}

// The palmtop's paths take backslashes; a slash would be part of a name.
void RefuseSlashes(const std::string& dir) {
  if (dir.find('/') != std::string::npos)
    throw CommandError("Refusing the remote path \"" + Printable(dir) +
                       "\": the palmtop's paths are written with backslashes");
}

// A search that delivers nothing (not even "." and "..", which every subdirectory lists)
// is an empty drive root, or no directory at all: the directory's own entry, looked up in
// its parent, tells which; for a root, the search's status tells a missing drive.
void FailUnlessEmptyDirectory(filer::TFiler& filer, const std::string& dir) {
  constexpr uint16_t kDosInvalidDrive = 15;
  const std::string failure = "Couldn't list " + Printable(dir) + ": ";
  if (filer::IsRemoteDriveRoot(dir)) {
    if (filer.LastSearchStatus() != kDosInvalidDrive) return;
    throw CommandError(failure + "the palmtop has no drive " + Printable(dir.substr(0, 2)));
  }
  std::string path = dir;
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  const RemoteLookup found = LookUp(filer, path);
  if (!found.Found()) throw CommandError(failure + "it is not on the palmtop");
  if (!found.IsDirectory()) throw CommandError(failure + "it is not a directory");
}

int Execute(CommandContext& context) {
  if (context.options().recursive) {
    const filer::RemoteTree tree =
        filer::WalkRemoteTree(context.Link(), context.args()[0], context.options().retries);
    for (const auto& entry : tree.entries) PrintEntry(context.out(), entry.relative, entry.object);
    for (const auto& problem : tree.refused)
      context.err() << "Left out " << Printable(problem.path) << ": " << problem.reason << ".\n";
    return tree.refused.empty() ? 0 : 1;
  }
  const std::string& dir = context.args()[0];
  RefuseSlashes(dir);
  filer::TFiler& filer = context.Link();
  filer::TFileList list;
  filer.ReadDirectory(RemoteDirectory(dir) + "*.*", list);
  if (list.empty()) FailUnlessEmptyDirectory(filer, dir);
  for (const auto& entry : list) PrintEntry(context.out(), entry.Name, entry.Object);
  return 0;
}

}  // namespace

const Command& LsCommand() {
  static const Command command{"ls", "ls [-r] DIR", 1, 1, Execute, kRecursiveOption};
  return command;
}

}  // namespace cli
