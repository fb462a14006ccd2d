// The DOS names given to local names on their way to the palmtop, and the ~N forms that
// keep two sources from landing on one name.
#include "dos_name_map.h"

#include <gtest/gtest.h>

namespace {

using filer::DosNameMap;
using filer::DosNameOf;

TEST(DosNameOf, CutsCasesAndReplacesWhatDosRefuses) {
  const std::pair<std::string, std::string> cases[] = {
      {"notes 2026.txt", "NOTES_20.TXT"},
      {"readme.txt", "README.TXT"},
      {"longname1.txt", "LONGNAME.TXT"},
      {"archive.tar.gz", "ARCHIVE_.GZ"},
      {"report.html", "REPORT.HTM"},
      {"Makefile", "MAKEFILE"},
      {".profile", "_PROFILE"},
      {"trailing.", "TRAILING"},
      {"a+b=c;d.t[x", "A_B_C_D.T_X"},
      {"back\\slash.txt", "BACK_SLA.TXT"},
      {"caf\xc3\xa9.txt", "CAF__.TXT"},
      {"x.", "X"},
      {"", "_"},
  };
  for (const auto& [local, dos] : cases) EXPECT_EQ(DosNameOf(local), dos) << local;
}

TEST(DosNameMap, CollisionsTakeTheFirstFreeNumberedName) {
  struct Case {
    const char* what;
    std::vector<DosNameMap::Existing> existing;
    std::vector<std::pair<std::string, bool>> sources;  // name, is a directory
    std::vector<std::string> chosen;
  };
  const std::vector<Case> cases = {
      {"the same name apart from case replaces the existing file",
       {{"NOTES.TXT", false}},
       {{"notes.txt", false}},
       {"NOTES.TXT"}},
      {"a long name does not replace the file its DOS name belongs to",
       {{"LONGNAME.TXT", false}},
       {{"longname2.txt", false}},
       {"LONGNA~1.TXT"}},
      {"two sources of one plan are kept apart",
       {},
       {{"longname1.txt", false}, {"longname2.txt", false}, {"longname3.txt", false}},
       {"LONGNAME.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT"}},
      {"numbered names already there are passed over",
       {{"LONGNAME.TXT", false}, {"LONGNA~1.TXT", false}},
       {{"longname9.txt", false}},
       {"LONGNA~2.TXT"}},
      {"the base is shortened as the number grows",
       {{"ABCDEFGH", false},
        {"ABCDEF~1", false},
        {"ABCDEF~2", false},
        {"ABCDEF~3", false},
        {"ABCDEF~4", false},
        {"ABCDEF~5", false},
        {"ABCDEF~6", false},
        {"ABCDEF~7", false},
        {"ABCDEF~8", false},
        {"ABCDEF~9", false}},
       {{"abcdefghij", false}},
       {"ABCDE~10"}},
      {"directories are mapped the same way, and one of the same name is filled",
       {{"PROJECTS", true}, {"DATA", true}},
       {{"projects2026", true}, {"data", true}},
       {"PROJEC~1", "DATA"}},
      {"a file never takes the name of a directory, nor the reverse",
       {{"MEMO", true}, {"LIST.TXT", false}},
       {{"memo", false}, {"list.txt", true}},
       {"MEMO~1", "LIST~1.TXT"}},
      {"a name DOS keeps for a device is never given, with or without an extension",
       {},
       {{"con", false},
        {"nul.txt", false},
        {"Aux.c", true},
        {"com1.txt", false},
        {"lpt3", false},
        {"connect.txt", false}},
       {"CON~1", "NUL~1.TXT", "AUX~1.C", "COM1~1.TXT", "LPT3~1", "CONNECT.TXT"}},
      {"the same source twice in one plan",
       {{"A.TXT", false}},
       {{"a.txt", false}, {"A.TXT", false}},
       {"A.TXT", "A~1.TXT"}},
  };
  for (const auto& c : cases) {
    DosNameMap map(c.existing);
    std::vector<std::string> chosen;
    for (const auto& [name, is_dir] : c.sources) chosen.push_back(map.Assign(name, is_dir));
    EXPECT_EQ(chosen, c.chosen) << c.what;
  }
}

}  // namespace
