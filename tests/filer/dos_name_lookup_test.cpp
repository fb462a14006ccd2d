// The DOS name of a put found by searching for its candidates: the same choice as against
// a listing of the whole directory, at the cost of a few exchanges however full it is.
#include "dos_name_lookup.h"

#include <algorithm>

#include "dos_name_map.h"
#include "far_end.h"

namespace {

using test::FarEnd;

// The choice DosNameMap makes against a listing of the whole directory.
std::string ChoiceByListing(filer::TFiler& filer, const std::string& name, bool is_directory) {
  filer::TFileList list;
  filer.ReadDirectory("C:\\*.*", list);
  std::vector<filer::DosNameMap::Existing> existing;
  for (const auto& e : list)
    if (e.Name != "." && e.Name != "..")
      existing.push_back({e.Name, e.Object.Attributes().Contains(filer::TFileAttr::ftDirectory)});
  return filer::DosNameMap(existing, filer.CodePage).Assign(name, is_directory);
}

TEST_F(FarEnd, ChosenDosNameMatchesTheChoiceAgainstAWholeListing) {
  test::WriteFile(drive / "README.TXT", "x");
  test::fs::create_directories(drive / "DATA");
  test::WriteFile(drive / "NOTES_20.TXT", "sent earlier from another long name");
  test::WriteFile(drive / "NOTES_~1.TXT", "x");
  // Directories hold LETTERTO and BASE~1 to BASE~9: a file goes to the next candidate, cut
  // one further, LETTE~10, which is there as a file and is replaced.
  for (int n = 1; n <= 9; ++n)
    test::fs::create_directories(drive / ("LETTER~" + std::to_string(n)));
  test::fs::create_directories(drive / "LETTERTO");
  test::WriteFile(drive / "LETTE~10", "x");
  struct Case {
    std::string local;
    bool is_directory;
    std::string name;
    bool exists;
  };
  const std::vector<Case> cases = {
      {"new.txt", false, "NEW.TXT", false},
      {"readme.txt", false, "README.TXT", true},  // replaces its own file
      {"data", false, "DATA~1", false},           // a file where a directory is
      {"data", true, "DATA", true},               // a directory fills it
      // An entry of the mapped name is the destination, whichever long name it came from.
      {"notes 2026.txt", false, "NOTES_20.TXT", true},
      {"lettertoo.me", false, "LETTERTO.ME", false},  // another extension: free
      {"lettertoo", false, "LETTE~10", true},
      {"lettertoo", true, "LETTERTO", true},
      {"aux.c", false, "AUX~1.C", false},  // a device name
  };
  for (const auto& c : cases) {
    const filer::ChosenDosName chosen =
        filer::ChooseDosName(filer, "C:\\", c.local, c.is_directory, 0);
    EXPECT_EQ(chosen.name, c.name) << c.local;
    EXPECT_EQ(chosen.exists, c.exists) << c.local;
    EXPECT_EQ(chosen.name, ChoiceByListing(filer, c.local, c.is_directory)) << c.local;
  }
}

TEST_F(FarEnd, ChoosingANameInAFullDirectoryReadsOnlyItsCandidates) {
  for (int n = 0; n < 500; ++n) test::WriteFile(drive / ("F" + std::to_string(n) + ".DAT"), "x");
  test::WriteFile(drive / "REPORT_2.TXT", "x");
  for (const char* name : {"short.txt", "report_2026.txt"}) {
    sim->ClearRequests();
    filer::ChooseDosName(filer, "C:\\", name, false, 0);
    const auto codes = Functions();
    // A search and its end for the name (and its entry), and so for BASE~*: never an
    // exchange for each of the 500 entries.
    EXPECT_LE(codes.size(), 6u) << name;
    EXPECT_GE(std::count(codes.begin(), codes.end(), filer::fnFindFirst), 1) << name;
  }
}

}  // namespace
