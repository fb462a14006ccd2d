// ls DIR: lists a remote directory, one tab-separated line an entry in the palmtop's
// order: name, size, date (d.m.yyyy), the HSRA letters and "dir" or "file".
// ls -r DIR: the whole tree, one search a directory, each directory's entries before
// those of its subdirectories; the first field is the path relative to DIR.
#include "command.h"
#include "remote_names.h"
#include "tree_walk.h"

namespace cli {
namespace {

// Upper case when the flag is set, lower case when not, always in the order H S R A.
std::string AttributeLetters(const filer::TFileType& set) {
  using filer::TFileAttr;
  std::string letters;
  letters += set.Contains(TFileAttr::ftHidden) ? 'H' : 'h';
  letters += set.Contains(TFileAttr::ftSystem) ? 'S' : 's';
  letters += set.Contains(TFileAttr::ftReadOnly) ? 'R' : 'r';
  letters += set.Contains(TFileAttr::ftArchive) ? 'A' : 'a';
  return letters;
}

void PrintEntry(std::ostream& out, const std::string& name, const filer::TFileObject& f) {
  const filer::TFileType set = f.Attributes();
  out << Printable(name) << '\t' << f.Size() << '\t' << f.Day() << '.' << f.Month() << '.'
      << f.Year() << '\t' << AttributeLetters(set) << '\t'
      << (set.Contains(filer::TFileAttr::ftDirectory) ? "dir" : "file") << '\n';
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
  const std::string mask = RemoteDirectory(context.args()[0]) + "*.*";
  filer::TFileList list;
  context.Link().ReadDirectory(mask, list);
  for (const auto& entry : list) PrintEntry(context.out(), entry.Name, entry.Object);
  return 0;
}

}  // namespace

const Command& LsCommand() {
  static const Command command{"ls", "ls [-r] DIR", 1, 1, Execute, kRecursiveOption};
  return command;
}

}  // namespace cli
