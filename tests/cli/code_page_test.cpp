// Names above ASCII end to end: local UTF-8 names put to the far end, which keeps them in
// its code page (its host folder in UTF-8), listed, fetched back and synchronised, in code
// pages 437 and 850.
#include <set>

#include "cli_far_end.h"

namespace {

using test::CliFarEnd;
namespace fs = std::filesystem;

struct Name {
  std::string local;  // the name on this side
  std::string dos;    // as the palmtop holds it, shown in UTF-8 (its host file's name)
};

std::vector<Name> NamesFor(int page) {
  return {
      {"café.txt", "CAFÉ.TXT"},
      {"Müller.doc", "MÜLLER.DOC"},
      {"niño", "NIÑO"},
      {"straße", "STRAßE"},                              // ß has no upper case
      {"€uro.txt", "_URO.TXT"},                          // no page has €
      {"Øre.txt", page == 850 ? "ØRE.TXT" : "_RE.TXT"},  // 850 has Ø, 437 lacks it
      {"tab\t.txt", "TAB_.TXT"},                         // a control byte is never sent
  };
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class CodePages : public CliFarEnd, public testing::WithParamInterface<int> {};

TEST_P(CodePages, NamesRoundTripThroughPutLsGetAndSync) {
  const int page = GetParam();
  palmsim::Options options;
  options.code_page = page;
  StartFarEnd(options);
  const std::string codepage = std::to_string(page);
  const std::vector<Name> names = NamesFor(page);
  std::vector<std::string> put = {"--codepage", codepage, "put"};
  for (const Name& n : names) {
    test::WriteFile(local / n.local, "of " + n.local);
    put.push_back((local / n.local).string());
  }
  put.push_back("C:\\");
  const auto sent = Run(put);
  ASSERT_EQ(sent.status, 0) << sent.err;

  std::set<std::string> dos_names;
  for (const Name& n : names) {
    dos_names.insert(n.dos);
    EXPECT_EQ(test::ReadFile(drive / n.dos), "of " + n.local) << n.dos;
  }
  EXPECT_EQ(Names(drive), dos_names);  // the palmtop's side, as its host folder holds it

  const auto listed = Run({"--codepage", codepage, "ls", "C:\\"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  for (const Name& n : names) EXPECT_NE(listed.out.find(n.dos + "\t"), std::string::npos) << n.dos;

  const fs::path back = root / "back";
  fs::create_directories(back);
  const auto got = Run({"--codepage", codepage, "get", "-r", "C:\\", back.string()});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(Names(back), dos_names);  // readable UTF-8 names on this side
  for (const Name& n : names) EXPECT_EQ(test::ReadFile(back / n.dos), "of " + n.local) << n.dos;
  // One file by its name as typed here, in lower case: DOS matches é with É.
  const auto one = Run({"--codepage", codepage, "get", "C:\\café.txt", (root / "one").string()});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(test::ReadFile(root / "one"), "of café.txt");

  // Sync: the record names its page; the files agree both ways with their DOS names kept.
  ASSERT_EQ(Run({"mkdir", "C:\\SYNC"}).status, 0);
  const fs::path pair = root / "pair";
  fs::create_directories(pair);
  for (const Name& n : names) test::WriteFile(pair / n.local, "synced " + n.local);
  const auto first = Run({"--codepage", codepage, "sync", pair.string(), "C:\\SYNC"});
  ASSERT_EQ(first.status, 0) << first.err;
  for (const Name& n : names)
    EXPECT_EQ(test::ReadFile(drive / "SYNC" / n.dos), "synced " + n.local) << n.dos;
  const std::string record = test::ReadFile(pair / ".parlane-sync");
  EXPECT_NE(record.find("code-page\t" + codepage + "\n"), std::string::npos) << record;
  const auto again = Run({"--codepage", codepage, "sync", "--dry-run", pair.string(), "C:\\SYNC"});
  ASSERT_EQ(again.status, 0) << again.err;
  for (const Name& n : names) EXPECT_EQ(again.out.find(n.dos), std::string::npos) << again.out;

  // And the palmtop's names into an empty folder: each arrives under its readable name,
  // and a second run finds both sides agreeing.
  fs::create_directories(drive / "SYNCBACK");
  for (const Name& n : names) test::WriteFile(drive / "SYNCBACK" / n.dos, "palm " + n.dos);
  const fs::path arrived = root / "arrived";
  fs::create_directories(arrived);
  const auto got_back = Run({"--codepage", codepage, "sync", arrived.string(), "C:\\SYNCBACK"});
  ASSERT_EQ(got_back.status, 0) << got_back.err;
  std::set<std::string> arrived_names = dos_names;
  arrived_names.insert(".parlane-sync");
  EXPECT_EQ(Names(arrived), arrived_names);
  for (const Name& n : names) EXPECT_EQ(test::ReadFile(arrived / n.dos), "palm " + n.dos) << n.dos;
  const auto agreed =
      Run({"--codepage", codepage, "sync", "--dry-run", arrived.string(), "C:\\SYNCBACK"});
  ASSERT_EQ(agreed.status, 0) << agreed.err;
  for (const Name& n : names) EXPECT_EQ(agreed.out.find(n.dos), std::string::npos) << agreed.out;

  // The same record read in another page would take each name for other letters.
  const std::string other = page == 437 ? "850" : "437";
  const auto refused = Run({"--codepage", other, "sync", pair.string(), "C:\\SYNC"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("code page " + codepage), std::string::npos) << refused.err;
}

INSTANTIATE_TEST_SUITE_P(Pages, CodePages, testing::Values(437, 850));

// A path the palmtop's page cannot hold names nothing there, and nothing is sent for it.
TEST_F(CliFarEnd, APathThePageCannotHoldIsRefusedBeforeSending) {
  test::WriteFile(drive / "_URO.TXT", "another file");
  const auto run = Run({"rm", "C:\\€URO.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("code page 437 has no \"€\""), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(drive / "_URO.TXT"));
}

}  // namespace
