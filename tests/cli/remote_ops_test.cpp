// ls, rm and mkdir against the far end: the listing's exact lines (name, size, date,
// HSRA letters, kind) and the single requests of rm and mkdir.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "cli_far_end.h"

namespace {

using test::CliFarEnd;
namespace fs = std::filesystem;

// Sets path's modification time to noon (local time) of the given day, so that its DOS
// date is that day in any time zone.
void SetDate(const fs::path& path, int day, int month, int year) {
  std::tm tm{};
  tm.tm_mday = day;
  // struct tm counts months from 0 and years from 1900, so 5 March 1996 becomes tm_mon 2 and
  // tm_year 96.
  tm.tm_mon = month - 1;
  tm.tm_year = year - 1900;
  tm.tm_hour = 12;
  // A negative value leaves it to mktime to find out whether daylight saving time holds on that
  // day; a fixed 0 or 1 could shift noon by an hour.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  const timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Fills drive C with entries chosen for the listing's columns: a read-only file, an empty file, a
// subdirectory and a name outside 8.3, with fixed dates on what gets listed. The names are lower
// case on the host and upper case in the expected output.
class RemoteOps : public CliFarEnd {
 protected:
  void SetUp() override {
    CliFarEnd::SetUp();
    fs::create_directories(drive / "data");
    test::WriteFile(drive / "data" / "memo.txt", "twelve bytes");
    test::WriteFile(drive / "readme.txt", "hello");
    test::WriteFile(drive / "empty.bin", "");
    test::WriteFile(drive / "long-name-not-8.3.txt", "not listed");
    fs::permissions(drive / "readme.txt", fs::perms::owner_read | fs::perms::group_read);
    // The dates are set after the writing, because creating an entry in a directory moves that
    // directory's own modification time. The date of drive itself matters too: the ".." entry of
    // C:\DATA shows it.
    SetDate(drive / "data" / "memo.txt", 5, 3, 1996);
    SetDate(drive / "readme.txt", 31, 12, 2007);
    SetDate(drive / "empty.bin", 1, 1, 1980);
    SetDate(drive / "data", 4, 7, 1996);
    SetDate(drive, 9, 10, 2026);
  }
};

TEST_F(RemoteOps, LsListsARootAsTabSeparatedLines) {
  // An upper-case letter marks an attribute that is set: README.TXT, made read-only in SetUp,
  // shows hsRA. Directories have size 0, and long-name-not-8.3.txt has no line.
  const std::string expected =
      "DATA\t0\t4.7.1996\thsra\tdir\n"
      "EMPTY.BIN\t0\t1.1.1980\thsrA\tfile\n"
      "README.TXT\t5\t31.12.2007\thsRA\tfile\n";
  for (const char* dir : {"C:\\", "C:", "c:\\"}) {
    auto run = Run({"ls", dir});
    EXPECT_EQ(run.status, 0) << dir << run.err;
    EXPECT_EQ(run.out, expected) << dir;
    EXPECT_EQ(run.err, "") << dir;
  }
}

TEST_F(RemoteOps, LsOfASubdirectoryShowsDotEntriesFirstAndSendsTheMask) {
  // Earlier requests are dropped so that index 0 below is this run's connect and index 1 its
  // find-first.
  sim->ClearRequests();
  auto run = Run({"ls", "C:\\DATA"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            ".\t0\t4.7.1996\thsra\tdir\n"
            "..\t0\t9.10.2026\thsra\tdir\n"
            "MEMO.TXT\t12\t5.3.1996\thsrA\tfile\n");
  // Connect, find-first with the mask, find-next until the end, hang-up.
  const auto requests = sim->Requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[1].function, 18);
  const std::string mask(requests[1].payload.begin(), requests[1].payload.end());
  // The payload is searched for the mask rather than compared with it, so other bytes around it do
  // not matter.
  EXPECT_NE(mask.find("C:\\DATA\\*.*"), std::string::npos) << mask;
  EXPECT_EQ(requests.back().function, 65);
}

TEST_F(RemoteOps, LsOfAnEmptyDirectoryListsItsDotEntriesAndAnythingElseFails) {
  fs::create_directories(drive / "void");
  auto empty = Run({"ls", "C:\\VOID\\"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out.substr(0, 2), ".\t");
  EXPECT_NE(empty.out.find("\n..\t"), std::string::npos) << empty.out;
  EXPECT_EQ(std::count(empty.out.begin(), empty.out.end(), '\n'), 2) << empty.out;

  // An empty drive root lists nothing and is no failure.
  fs::remove_all(drive);
  // The folder itself is made again, so that the far end has an empty root to list and not a
  // missing one.
  fs::create_directories(drive);
  auto root_listing = Run({"ls", "C:\\"});
  EXPECT_EQ(root_listing.status, 0) << root_listing.err;
  EXPECT_EQ(root_listing.out + root_listing.err, "");

  // The cases below need C:\DATA and its MEMO.TXT back.
  fs::create_directories(drive / "data");
  test::WriteFile(drive / "data" / "memo.txt", "memo");
  struct Case {
    const char* dir;
    std::string err;
    bool reaches_far_end;
  };
  // reaches_far_end is false where the path's spelling alone is refused: no request goes out, not
  // even a connect. The too-long path below differs, as it is refused with the link already open.
  const Case cases[] = {
      {"C:\\NOPE", "Couldn't list C:\\NOPE: it is not on the palmtop.\n", true},
      {"C:\\DATA\\NOPE\\", "Couldn't list C:\\DATA\\NOPE\\: it is not on the palmtop.\n", true},
      {"Z:\\", "Couldn't list Z:\\: the palmtop has no drive Z:.\n", true},
      {"C:\\DATA\\MEMO.TXT", "Couldn't list C:\\DATA\\MEMO.TXT: it is not a directory.\n", true},
      {"C:/DATA",
       "Refusing the remote path \"C:/DATA\": the palmtop's paths are written with "
       "backslashes.\n",
       false},
  };
  // A path too long for a request is refused before sending; the link is fine and hears
  // the goodbye.
  sim->ClearRequests();
  // With "C:\" in front the path has 2052 characters, over the 2048 that the message names.
  auto too_long = Run({"ls", "C:\\" + std::string(2049, 'A')});
  EXPECT_EQ(too_long.status, 1);
  EXPECT_NE(too_long.err.find("2048"), std::string::npos) << too_long.err;
  EXPECT_EQ(Functions(), (std::vector<int>{filer::fnConnect, filer::fnHangup}));

  for (const Case& c : cases) {
    sim->ClearRequests();
    auto run = Run({"ls", c.dir});
    EXPECT_EQ(run.status, 1) << c.dir;
    EXPECT_EQ(run.out, "") << c.dir;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(!Functions().empty(), c.reaches_far_end) << c.dir;
    // The tree of what is no directory is no empty tree.
    if (!c.reaches_far_end) continue;
    auto tree = Run({"ls", "-r", c.dir});
    EXPECT_EQ(tree.status, 1) << c.dir;
    EXPECT_EQ(tree.out, "") << c.dir;
    EXPECT_EQ(tree.err, c.err);
  }
}

TEST_F(RemoteOps, MkdirAndRmChangeTheDrive) {
  auto made = Run({"mkdir", "C:\\NEWDIR"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out + made.err, "");
  EXPECT_TRUE(fs::is_directory(drive / "NEWDIR"));

  auto removed = Run({"rm", "C:\\NEWDIR"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_FALSE(fs::exists(drive / "NEWDIR"));

  // The host holds this file as data/memo.txt: the far end finds it although the case of the
  // letters differs.
  auto file = Run({"rm", "C:\\DATA\\MEMO.TXT"});
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_FALSE(fs::exists(drive / "data" / "memo.txt"));
}

// A name DOS would cut short or take for a device is mapped as put maps it, and said so.
TEST_F(RemoteOps, MkdirMapsLongAndDeviceNamesAsPutDoes) {
  struct Case {
    const char* path;
    const char* out;
    const char* made;  // on the drive
  };
  // longdirectoryname is cut to its first eight letters, and the user is told. A mere change to
  // upper case, as for newdir, prints nothing.
  const std::vector<Case> cases = {
      {"C:\\longdirectoryname", "Made C:\\LONGDIRE as the DOS name of longdirectoryname.\n",
       "LONGDIRE"},
      {"C:\\CON", "CON is a DOS device name: made C:\\CON~1.\n", "CON~1"},
      {"C:\\newdir", "", "NEWDIR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto run = Run({"mkdir", c.path});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_TRUE(fs::is_directory(drive / c.made));
  }
}

TEST_F(RemoteOps, RmAndMkdirReportWhatThePalmtopDidNotDo) {
  // Together with memo.txt this gives C:\DATA\*.TXT two matches, which rm refuses to delete, and
  // it keeps C:\DATA from being empty.
  test::WriteFile(drive / "data" / "other.txt", "x");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"rm", "C:\\NOPE.TXT"}, "Couldn't delete C:\\NOPE.TXT: it is not on the palmtop.\n"},
      {{"rm", "C:\\DATA\\*.TXT"}, "Couldn't delete C:\\DATA\\*.TXT: it names 2 entries.\n"},
      {{"rm", "C:\\DATA"},
       "Couldn't delete C:\\DATA: the palmtop kept it (a directory that is not empty, or a "
       "read-only file).\n"},
      {{"rm", "C:\\README.TXT"},
       "Couldn't delete C:\\README.TXT: the palmtop kept it (a directory that is not empty, or "
       "a read-only file).\n"},
      {{"mkdir", "C:\\DATA"}, "Couldn't make directory C:\\DATA: it already exists.\n"},
      {{"mkdir", "C:\\README.TXT"}, "Couldn't make directory C:\\README.TXT: it already exists.\n"},
      {{"mkdir", "C:\\NO\\SUB"},
       "Couldn't make directory C:\\NO\\SUB: the palmtop did not make it.\n"},
  };
  for (const auto& c : cases) {
    auto run = Run(c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
  }
  // An error message is not enough: the refused commands must also have left the drive as it was,
  // without a half-made parent directory NO.
  EXPECT_TRUE(fs::exists(drive / "data" / "memo.txt"));
  EXPECT_TRUE(fs::exists(drive / "data" / "other.txt"));
  EXPECT_TRUE(fs::exists(drive / "readme.txt"));
  EXPECT_FALSE(fs::exists(drive / "NO"));
}

}  // namespace
