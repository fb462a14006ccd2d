// Names above ASCII through a real FUSE mount with --codepage, against the far end in the
// same page: files written under such names are held by the palmtop in its letters,
// listed back as written, read back and renamed; a character the page lacks becomes '_'
// on the palmtop (never taking another file's name) while the mount goes on showing the
// name as written.
#include "mounted_fixture.h"

namespace {

namespace fs = std::filesystem;
using mounted::Mounted;
using mounted::Names;
using testsupport::ReadFile;
using testsupport::WriteFile;

class MountedCodePages : public Mounted, public testing::WithParamInterface<int> {};

TEST_P(MountedCodePages, NamesAboveAsciiRoundTripThroughTheMount) {
  const int page = GetParam();
  WriteFile(drive / "ÉTÉ.TXT", "the palmtop's own");
  WriteFile(drive / "_URO.TXT", "another file");
  palmsim::Options options;
  options.code_page = page;
  Mount(options, {"--codepage", std::to_string(page)});
  const fs::path c = mnt / "C";

  const std::vector<std::pair<std::string, std::string>> made = {
      {"café.txt", "CAFÉ.TXT"},
      {"Müller.doc", "MÜLLER.DOC"},
      {"straße", "STRAßE"},                              // ß has no upper case
      {"Øre.txt", page == 850 ? "ØRE.TXT" : "_RE.TXT"},  // 850 has Ø, 437 lacks it
      {"€uro.txt", "_URO~1.TXT"},  // no page has €, and _URO.TXT is another file
  };
  for (const auto& [name, dos] : made) WriteFile(c / name, "of " + name);
  ASSERT_TRUE(fs::create_directory(c / "niño"));
  WriteFile(c / "niño" / "año.txt", "inside");

  // The palmtop's side: its host folder holds each name in its letters.
  std::set<std::string> on_palmtop = {"ÉTÉ.TXT", "_URO.TXT", "NIÑO"};
  for (const auto& [name, dos] : made) {
    on_palmtop.insert(dos);
    EXPECT_EQ(ReadFile(drive / dos), "of " + name) << dos;
  }
  EXPECT_EQ(Names(drive), on_palmtop);
  EXPECT_EQ(Names(drive / "NIÑO"), std::set<std::string>{"AÑO.TXT"});
  EXPECT_EQ(ReadFile(drive / "_URO.TXT"), "another file");

  // Listed back as written, the palmtop's own name in lower case, and read back by the
  // name as written and by the palmtop's.
  std::set<std::string> shown = {"été.txt", "_uro.txt", "niño"};
  for (const auto& [name, dos] : made) shown.insert(name);
  EXPECT_EQ(Names(c), shown);
  EXPECT_EQ(Names(c / "NIÑO"), std::set<std::string>{"año.txt"});
  for (const auto& [name, dos] : made) EXPECT_EQ(ReadFile(c / name), "of " + name) << name;
  EXPECT_EQ(ReadFile(c / "CAFÉ.TXT"), "of café.txt");
  EXPECT_EQ(ReadFile(c / "Été.txt"), "the palmtop's own");
  EXPECT_EQ(ReadFile(c / "niño" / "AÑO.TXT"), "inside");

  // A rename: DOS upper-cases è only where the page has È (850 does, 437 does not).
  ASSERT_EQ(::rename((c / "café.txt").c_str(), (c / "crème.txt").c_str()), 0)
      << std::strerror(errno);
  const std::string renamed = page == 850 ? "CRÈME.TXT" : "CRèME.TXT";
  EXPECT_EQ(ReadFile(drive / renamed), "of café.txt");
  EXPECT_FALSE(fs::exists(drive / "CAFÉ.TXT"));
  EXPECT_EQ(Names(c).count("crème.txt"), 1u);
  EXPECT_EQ(Names(c).count("café.txt"), 0u);
  EXPECT_EQ(ReadFile(c / "crème.txt"), "of café.txt");
}

INSTANTIATE_TEST_SUITE_P(Pages, MountedCodePages, testing::Values(437, 850));

}  // namespace
