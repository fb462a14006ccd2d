// ls DIR: lists a remote directory, one tab-separated line an entry in the palmtop's
// order: name, size, date (d.m.yyyy), the HSRA letters and "dir" or "file".
// ls -r DIR: the whole tree, one search a directory, each directory's entries before
// those of its subdirectories; the first field is the path relative to DIR.
#include "command.h"
#include "entry_format.h"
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
  // Nothing, not even the "." every subdirectory lists: an empty root, or no directory.
  if (list.empty()) filer::CheckEmptyListing(filer, dir, Printable(dir), 0);
  for (const auto& entry : list) PrintEntry(context.out(), entry.Name, entry.Object);
  return 0;
}

}  // namespace

const Command& LsCommand() {
  static const Command command{"ls", "ls [-r] DIR", 1, 1, Execute, kRecursiveOption};
  return command;
}

}  // namespace cli
