// The DOS names given to local names on their way to the palmtop, and the ~N forms that
// keep two sources from landing on one name.
#include "dos_name_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace {

using filer::DosNameMap;
constexpr auto kSyncRule = DosNameMap::ExistingEntries::kTakenByOthers;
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
      {"x.", "X"},
      {"", "_"},
  };
  for (const auto& [local, dos] : cases)
    EXPECT_EQ(DosNameOf(local, filer::TCodePage()), dos) << local;
}

// Letters go through the code page: one it has is kept, upper-cased as DOS does there; one
// it lacks becomes one '_'. Lengths are counted in characters, as DOS holds one byte each.
TEST(DosNameOf, KeepsTheLettersOfTheCodePage) {
  const struct {
    int page;
    const char* local;
    const char* dos;
  } cases[] = {
      {437, "café.txt", "CAFÉ.TXT"},
      {850, "café.txt", "CAFÉ.TXT"},
      {437, "Müller.doc", "MÜLLER.DOC"},
      {437, "niño", "NIÑO"},
      {437, "straße", "STRAßE"},
      {437, "Ångströmer.txt", "ÅNGSTRÖM.TXT"},  // cut after 8 letters, not 8 bytes
      {437, "voilà.txt", "VOILà.TXT"},          // 437 has no À
      {850, "voilà.txt", "VOILÀ.TXT"},
      {437, "€uro.txt", "_URO.TXT"},  // no page has €
      {437, "ΑΒ.txt", "__.TXT"},      // nor Greek capitals A and B
      {866, "файл.txt", "ФАЙЛ.TXT"},
      {437, "caf\xE9.txt", "CAF_.TXT"},  // not UTF-8: one '_' a byte
  };
  for (const auto& c : cases)
    EXPECT_EQ(DosNameOf(c.local, *filer::TCodePage::Find(c.page)), c.dos) << c.page << c.local;
}

TEST(DosNameMap, CollisionsTakeTheFirstFreeNumberedName) {
  struct Case {
    const char* what;
    std::vector<DosNameMap::Existing> existing;
    std::vector<std::pair<std::string, bool>> sources;  // name, is a directory
    std::vector<std::string> chosen;
    // Puts take an existing entry as the destination; sync and the mount keep other
    // files' names.
    DosNameMap::ExistingEntries rule = DosNameMap::ExistingEntries::kDestinations;
  };
  const std::vector<Case> cases = {
      {"the same name apart from case replaces the existing file",
       {{"NOTES.TXT", false}},
       {{"notes.txt", false}},
       {"NOTES.TXT"}},
      {"a put of a long name replaces the entry of its DOS name",
       {{"LONGNAME.TXT", false}},
       {{"longname2.txt", false}},
       {"LONGNAME.TXT"}},
      {"sync's long name does not take the file its DOS name belongs to",
       {{"LONGNAME.TXT", false}},
       {{"longname2.txt", false}},
       {"LONGNA~1.TXT"},
       kSyncRule},
      {"a second put of one batch lands on the names of the first",
       {{"LONGNAME.TXT", false}, {"LONGNA~1.TXT", false}},
       {{"longname1.txt", false}, {"longname2.txt", false}},
       {"LONGNAME.TXT", "LONGNA~1.TXT"}},
      {"two names that share their numbered forms",
       {},
       {{"abcdefgh1.txt", false},
        {"abcdefxy1.txt", false},
        {"abcdefgh2.txt", false},
        {"abcdefxy2.txt", false}},
       {"ABCDEFGH.TXT", "ABCDEFXY.TXT", "ABCDEF~1.TXT", "ABCDEF~2.TXT"}},
      {"two sources of one plan are kept apart",
       {},
       {{"longname1.txt", false}, {"longname2.txt", false}, {"longname3.txt", false}},
       {"LONGNAME.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT"}},
      {"numbered names already there are passed over",
       {{"LONGNAME.TXT", false}, {"LONGNA~1.TXT", false}},
       {{"longname9.txt", false}},
       {"LONGNA~2.TXT"},
       kSyncRule},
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
       {"ABCDE~10"},
       kSyncRule},
      {"directories are mapped the same way, and one of the same name is filled",
       {{"PROJECTS", true}, {"DATA", true}},
       {{"projects2026", true}, {"data", true}},
       {"PROJEC~1", "DATA"},
       kSyncRule},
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
      {"DOS holds é and É as one letter, and numbers count letters",
       {{"CAFÉ.TXT", false}, {"ÅNGSTRÖM.TXT", false}},
       {{"Café.txt", false}, {"ångströms.txt", false}},
       {"CAFÉ.TXT", "ÅNGSTR~1.TXT"},
       kSyncRule},
      {"the same source twice in one plan",
       {{"A.TXT", false}},
       {{"a.txt", false}, {"A.TXT", false}},
       {"A.TXT", "A~1.TXT"}},
  };
  for (const auto& c : cases) {
    DosNameMap map(c.existing, filer::TCodePage(), c.rule);
    std::vector<std::string> chosen;
    for (const auto& [name, is_dir] : c.sources) chosen.push_back(map.Assign(name, is_dir));
    EXPECT_EQ(chosen, c.chosen) << c.what;
  }
}

TEST(DosNameMap, ManyNamesOfOneFormEachGetTheirOwn) {
  // Camera names: 3000 local names, one 8.3 form, every ~N width up to four digits.
  DosNameMap map({{"IMG_2024.JPG", true}}, filer::TCodePage());  // even the plain name gives way
  std::set<std::string> chosen;
  std::string last;
  for (int i = 0; i < 3000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_20240101_%06d.jpg", i);
    last = map.Assign(name, false);
    chosen.insert(last);
  }
  EXPECT_EQ(chosen.size(), 3000u);
  EXPECT_TRUE(chosen.count("IMG_20~1.JPG") && chosen.count("IMG_2~10.JPG") &&
              chosen.count("IMG_~100.JPG"));
  EXPECT_EQ(last, "IMG~3000.JPG");
}

}  // namespace
