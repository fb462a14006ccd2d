// ls DIR: lists a remote directory, one tab-separated line an entry in the palmtop's
// order: name, size, date (d.m.yyyy), the HSRA letters and "dir" or "file".
#include "command.h"
#include "remote_names.h"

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

int Execute(CommandContext& context) {
  const std::string mask = RemoteDirectory(context.args()[0]) + "*.*";
  filer::TFileList list;
  context.Link().ReadDirectory(mask, list);
  for (const auto& entry : list) {
    const filer::TFileObject& f = entry.Object;
    const filer::TFileType set = f.Attributes();
    context.out() << Printable(entry.Name) << '\t' << f.Size() << '\t' << f.Day() << '.'
                  << f.Month() << '.' << f.Year() << '\t' << AttributeLetters(set) << '\t'
                  << (set.Contains(filer::TFileAttr::ftDirectory) ? "dir" : "file") << '\n';
  }
  return 0;
}

}  // namespace

const Command& LsCommand() {
  static const Command command{"ls", "ls DIR", 1, 1, Execute};
  return command;
}

}  // namespace cli
