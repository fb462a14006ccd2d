// Tree copies and sync against a far end that serves a real drive but lies in its listings
// or leaves the local side with a receive's leftover: one table of rows, each running one
// command of parlane-cli in-process and checking its ending, its output and both sides.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "far_end_drive.h"
#include "hostile_drive.h"
#include "link_timeout.h"
#include "run_cli.h"

namespace {

namespace fs = std::filesystem;
using test::HostileDrive;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Files = std::map<std::string, std::string>;

// Every file below dir with its bytes; the sync record left out.
Files FilesIn(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // The path is relative to dir, so a file in a subfolder gets a key such as "sub/X.TXT". The
    // sync record is therefore left out only at the top of dir; one of that name further down
    // would be counted.
    const std::string relative = fs::relative(e.path(), dir).string();
    if (e.is_regular_file() && relative != ".parlane-sync") files[relative] = ReadFile(e.path());
  }
  return files;
}

// out_has and err_has are substrings, and an empty one accepts any output. The two file maps are
// compared whole, so a missing, extra or altered file fails the row.
struct Row {
  const char* name;
  std::function<void(const fs::path& drive, const fs::path& local)> prepare;
  std::function<void(HostileDrive&)> lie;
  std::vector<std::string> command;  // after the link options; LOCAL is the local directory
  int exit_code;
  std::string out_has;
  std::string err_has;
  Files local_after;  // every local file with its bytes
  Files drive_after;  // every file of the drive
};

std::vector<Row> Rows() {
  const auto two_files = [](const fs::path& drive, const fs::path&) {
    WriteFile(drive / "A.TXT", "aaa");
    WriteFile(drive / "B.TXT", "bbbb");
  };
  const auto a_twice = [](HostileDrive& d) {
    // With the real entry this makes three for one file, one of them in lower case and both added
    // ones with a false size. The listing then holds four entries, which gives the 2 copied and 2
    // skipped of the get -r row.
    d.ListAlso("C:\\*.*", {HostileDrive::File("A.TXT", 999), HostileDrive::File("a.txt", 7)});
  };
  // Serves as the expected state of both sides: the bytes must be the real ones whatever size the
  // false entries claimed.
  const Files both = {{"A.TXT", "aaa"}, {"B.TXT", "bbbb"}};
  return {
      {"get -r of a listing that names a file three times",
       two_files,
       a_twice,
       {"get", "-r", "C:\\", "LOCAL"},
       0,
       "2 copied, 2 skipped, 0 failed",
       "",
       both,
       both},
      {"get of a wildcard that matches a file three times",
       two_files,
       [](HostileDrive& d) { d.ListAlso("C:\\*.TXT", {HostileDrive::File("A.TXT", 999)}); },
       {"get", "C:\\*.TXT", "LOCAL"},
       0,
       "2 copied, 1 skipped, 0 failed",
       "",
       both,
       both},
      {"first sync with a listing that names a file three times",
       two_files,
       a_twice,
       {"sync", "LOCAL", "C:\\"},
       0,
       "2 copied, 0 deleted, 0 skipped, 0 failed",
       "skipped C:\\A.TXT (listed again; its first entry is taken)",
       both,
       both},
      {"sync with a killed receive's temporary file left in the local directory",
       [](const fs::path&, const fs::path& local) {
         // Sync must neither send such a leftover nor remove it: the drive stays empty, nothing is
         // counted to put, and the local file keeps its bytes.
         WriteFile(local / ".NOTE.TXT.parlane-123456.part", "half a note");
         fs::create_directories(local / "sub");
         // The same leftover one level down, so that passing over it only at the top of the tree
         // would not be enough.
         WriteFile(local / "sub" / ".B.TXT.parlane-000001.part", "half of b");
       },
       [](HostileDrive&) {},
       {"sync", "LOCAL", "C:\\"},
       0,
       "0 to get (0 bytes), 0 to put (0 bytes)",
       "",
       {{".NOTE.TXT.parlane-123456.part", "half a note"},
        {"sub/.B.TXT.parlane-000001.part", "half of b"}},
       {}},
  };
}

class SyncLies : public ::testing::Test {
 protected:
  // Applies beyond this fixture, so TearDown has to restore the default for tests that run later
  // in the same process.
  void SetUp() override { filer::SetByteTimeout(std::chrono::milliseconds(200)); }
  void TearDown() override { filer::SetByteTimeout(filer::kDefaultByteTimeout); }
};

// Unlike a plain check of the exit code, comparing both trees also catches a file that was taken
// twice under another name or overwritten from a false entry.
TEST_F(SyncLies, EveryRowTakesEachFileOnce) {
  const fs::path base = fs::temp_directory_path() / ("sync-lies-" + std::to_string(::getpid()));
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    fs::remove_all(base);
    const fs::path drive = base / "drive", local = base / "local";
    fs::create_directories(drive);
    fs::create_directories(local);
    // Called without a test for empty, as is lie below, so each row must give both. It runs first
    // because it fills the folder that is then served.
    row.prepare(drive, local);
    HostileDrive hostile(drive.string());
    row.lie(hostile);
    // Must outlive the RunCli call below, which opens the device it provides.
    test::HostilePeer peer(hostile.Script());
    std::vector<std::string> args = {"--device", peer.device(), "--baud", "115200"};
    for (const std::string& arg : row.command)
      args.push_back(arg == "LOCAL" ? local.string() : arg);
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunCli(args, out, err), row.exit_code) << out.str() << err.str();
    EXPECT_NE(out.str().find(row.out_has), std::string::npos) << out.str();
    EXPECT_NE(err.str().find(row.err_has), std::string::npos) << err.str();
    // Checked on both sides because a sync can write in either direction.
    EXPECT_EQ(FilesIn(local), row.local_after);
    EXPECT_EQ(FilesIn(drive), row.drive_after);
  }
  fs::remove_all(base);
}

}  // namespace
