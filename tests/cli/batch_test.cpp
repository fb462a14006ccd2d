// parlane-cli copying many files: trees both ways with their dates, a whole drive, DOS
// wildcards, -n, the mapped-name lines, the summary and its exit status, and ls -r.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "cli_far_end.h"

namespace {

using test::CliFarEnd;
namespace fs = std::filesystem;

// The summary line without its seconds.
std::string Summary(const std::string& out) {
  // The search starts before the final newline, so it finds the one that ends the line before the
  // last: in "a\nb\n" it starts at index 2 and finds index 1.
  const auto start = out.rfind('\n', out.size() - 2);
  std::string line = out.substr(start == std::string::npos ? 0 : start + 1);
  // The seconds differ from run to run, so the line is cut at its last " in "; the counts before
  // it can be compared exactly.
  return line.substr(0, line.rfind(" in "));
}

// What stands before the summary line.
std::string BeforeSummary(const std::string& out) {
  const auto start = out.rfind('\n', out.size() - 2);
  // Keeps the newline of the last line returned, so expected texts end in one; output of a single
  // line gives an empty string.
  return start == std::string::npos ? "" : out.substr(0, start + 1);
}

using testsupport::TreeOf;

// The steps build on each other: single.txt from the first put is still on the drive when the
// whole drive is fetched at the end, and it counts there.
TEST_F(CliFarEnd, TreesGoBothWaysWithMappedNamesAndDates) {
  const fs::path src = local / "memos";
  fs::create_directories(src / "work");
  test::WriteFile(src / "notes 2026.txt", "notes");
  test::WriteFile(src / "work" / "plan.txt", test::RandomBytes(5000, 1));
  test::WriteFile(local / "single.txt", "one");

  // Without -r a directory is refused by name; the other source still goes.
  auto flat = Run({"put", (local / "single.txt").string(), src.string(), "C:\\"});
  EXPECT_EQ(flat.status, 1);
  EXPECT_EQ(flat.err, "Couldn't copy " + src.string() + ": it is a directory.\n");
  // The 3 bytes are single.txt's "one"; the refused directory counts as one failure.
  EXPECT_EQ(Summary(flat.out), "1 copied, 0 skipped, 1 failed, 3 bytes");

  auto put = Run({"put", "-r", src.string(), "C:\\"});
  EXPECT_EQ(put.status, 0) << put.err;
  EXPECT_EQ(put.err, "");
  // Only a name changed by more than its case gets a line: "notes 2026" has its blank replaced and
  // is cut to eight characters, while work/plan.txt merely becomes upper case and is not listed.
  EXPECT_EQ(BeforeSummary(put.out), "memos/notes 2026.txt -> MEMOS\\NOTES_20.TXT\n");
  // 5 bytes of "notes" and 5000 of plan.txt.
  EXPECT_EQ(Summary(put.out), "2 copied, 0 skipped, 0 failed, 5005 bytes");
  EXPECT_EQ(test::ReadFile(drive / "MEMOS" / "WORK" / "PLAN.TXT"),
            test::ReadFile(src / "work" / "plan.txt"));

  auto ls = Run({"ls", "-r", "C:\\MEMOS"});
  EXPECT_EQ(ls.status, 0) << ls.err;
  std::vector<std::string> first_fields;
  // Takes each line's text up to its first tab. The output must end in a newline: the last find
  // then puts at on the output's size and ends the loop, whereas a find without a result would
  // wrap at round to 0.
  for (size_t at = 0; at < ls.out.size(); at = ls.out.find('\n', at) + 1)
    first_fields.push_back(ls.out.substr(at, ls.out.find('\t', at) - at));
  // Sorted so that the test does not depend on the order of the listing.
  std::sort(first_fields.begin(), first_fields.end());
  // Paths are relative to the directory asked for, and a directory has an entry of its own beside
  // its files.
  EXPECT_EQ(first_fields, (std::vector<std::string>{"NOTES_20.TXT", "WORK", "WORK\\PLAN.TXT"}));

  // The whole drive in one command, with the palmtop's dates.
  const time_t palmtop_time = 1600000000;
  // The first entry is the access time, left alone by UTIME_OMIT; the second sets the modification
  // time.
  struct timespec times[2] = {{0, UTIME_OMIT}, {palmtop_time, 0}};
  ::utimensat(AT_FDCWD, (drive / "MEMOS" / "WORK" / "PLAN.TXT").c_str(), times, 0);
  const fs::path backup = local / "backup";
  fs::create_directories(backup);
  auto get = Run({"get", "-r", "C:\\", backup.string()});
  EXPECT_EQ(get.status, 0) << get.err;
  // The two files of MEMOS with 5005 bytes, and SINGLE.TXT with 3.
  EXPECT_EQ(Summary(get.out), "3 copied, 0 skipped, 0 failed, 5008 bytes");
  EXPECT_EQ(TreeOf(backup), TreeOf(drive));
  struct stat st;
  // An assertion that ends the test on failure, since st would otherwise be read without having
  // been filled.
  ASSERT_EQ(::stat((backup / "MEMOS" / "WORK" / "PLAN.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, palmtop_time);
}

TEST_F(CliFarEnd, WildcardsAndNoClobberNameWhatTheySkip) {
  fs::create_directories(drive / "DATA");
  test::WriteFile(drive / "DATA" / "ONE.TXT", "one");
  test::WriteFile(drive / "DATA" / "TWO.TXT", "two");
  test::WriteFile(drive / "DATA" / "PIC.BMP", "bmp");
  fs::create_directories(local / "in");
  test::WriteFile(local / "in" / "TWO.TXT", "earlier");

  // The pattern leaves out PIC.BMP and matches two files, of which TWO.TXT is already in the local
  // directory with other content.
  auto get = Run({"get", "-n", "C:\\DATA\\*.TXT", (local / "in").string()});
  // A file skipped because of -n is not a failure, so the status stays 0.
  EXPECT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(get.err, "Skipped C:\\DATA\\TWO.TXT: it exists.\n");
  EXPECT_EQ(Summary(get.out), "1 copied, 1 skipped, 0 failed, 3 bytes");
  EXPECT_EQ(test::ReadFile(local / "in" / "TWO.TXT"), "earlier");
  EXPECT_EQ(TreeOf(local / "in"), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));

  // A batch needs an existing local directory; a missing source fails, the others go.
  auto nowhere = Run({"get", "C:\\DATA\\*.*", (local / "none").string()});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err,
            "Couldn't copy files: " + (local / "none").string() + " is not a local directory.\n");
  auto some = Run({"get", "C:\\DATA\\PIC.BMP", "C:\\DATA\\NONE.TXT", (local / "in").string()});
  EXPECT_EQ(some.status, 1);
  EXPECT_EQ(some.err, "Couldn't copy C:\\DATA\\NONE.TXT: it is not on the palmtop.\n");
  // PIC.BMP still arrives with its 3 bytes; the missing file only adds to the failures and makes
  // the status 1.
  EXPECT_EQ(Summary(some.out), "1 copied, 0 skipped, 1 failed, 3 bytes");
  // A drive the palmtop does not serve is no empty drive.
  auto no_drive = Run({"get", "-r", "Z:\\", "C:\\DATA\\ONE.TXT", (local / "in").string()});
  EXPECT_EQ(no_drive.status, 1);
  EXPECT_EQ(no_drive.err, "Couldn't copy Z:\\: the palmtop has no drive Z:.\n");
  EXPECT_EQ(Summary(no_drive.out), "1 copied, 0 skipped, 1 failed, 3 bytes");

  // Two long local names that DOS cuts to one name both arrive.
  test::WriteFile(local / "longname1.txt", "first");
  test::WriteFile(local / "longname2.txt", "second");
  auto put = Run(
      {"put", (local / "longname1.txt").string(), (local / "longname2.txt").string(), "C:\\DATA"});
  EXPECT_EQ(put.status, 0) << put.err;
  // Both names cut to eight characters give LONGNAME; the first source takes it, and the second
  // gets six characters and "~1".
  EXPECT_EQ(BeforeSummary(put.out),
            "longname1.txt -> LONGNAME.TXT\nlongname2.txt -> LONGNA~1.TXT\n");
  EXPECT_EQ(test::ReadFile(drive / "DATA" / "LONGNA~1.TXT"), "second");
  auto again = Run({"put", (local / "longname1.txt").string(), "C:\\DATA"});
  EXPECT_EQ(again.status, 0) << again.err;
  // The whole output is compared: a put of one file prints its mapped name but no summary line.
  EXPECT_EQ(again.out, "longname1.txt -> LONGNAME.TXT\n") << "a second put lands on its name";
}

TEST_F(CliFarEnd, PutsOfLongNamesAgainLandOnTheSameNames) {
  test::WriteFile(local / "longname1.txt", "first");
  // The first run copies the file, and the later two must find it under its DOS name and skip it
  // with status 0. Taking the name as occupied by another file would leave a LONGNA~1.TXT in the
  // tree.
  for (int run = 0; run < 3; ++run) {
    auto put = Run({"put", "-n", (local / "longname1.txt").string(), "C:\\"});
    EXPECT_EQ(put.status, 0) << put.err;
  }
  EXPECT_EQ(TreeOf(drive), (std::vector<std::string>{"LONGNAME.TXT"}));

  const fs::path docs = local / "documents";
  fs::create_directories(docs / "quarterly reports");
  test::WriteFile(docs / "meeting notes.txt", "notes");
  test::WriteFile(docs / "longreport1.txt", "one");
  test::WriteFile(docs / "longreport2.txt", "two");
  test::WriteFile(docs / "quarterly reports" / "summary 2026.txt", "sum");
  // The same sources in another order are the same batch.
  const std::vector<std::string> orders[] = {
      {"put", "-rn", docs.string(), (local / "longname1.txt").string(), "C:\\"},
      {"put", "-rn", (local / "longname1.txt").string(), docs.string(), "C:\\"}};
  auto first = Run(orders[0]);
  EXPECT_EQ(first.status, 0) << first.err;
  // The four files under documents hold 5 + 3 + 3 + 3 = 14 bytes; longname1.txt is skipped because
  // the loop above has already put it there.
  EXPECT_EQ(Summary(first.out), "4 copied, 1 skipped, 0 failed, 14 bytes");
  const std::vector<std::string> tree = TreeOf(drive);
  auto second = Run(orders[1]);
  EXPECT_EQ(second.status, 0) << second.err;
  // With the sources swapped, all five files must map to the names they already have, so nothing
  // is copied.
  EXPECT_EQ(Summary(second.out), "0 copied, 5 skipped, 0 failed, 0 bytes");
  EXPECT_EQ(TreeOf(drive), tree);
  // The content shows which source got the numbered name: longreport2.txt, holding "two", as the
  // second of the pair.
  EXPECT_EQ(test::ReadFile(drive / "DOCUMENT" / "LONGRE~1.TXT"), "two");
}

}  // namespace
