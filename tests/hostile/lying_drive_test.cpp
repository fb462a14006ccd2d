// parlane-cli against a far end that serves a real drive but lies where each row says:
// listings with names no local path may be made of, requests answered with a DOS error and
// nothing done, silence at a chosen request. Each row runs one command in-process and
// checks its ending, its message, and what is on both sides afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>

#include "far_end_drive.h"
#include "hostile_drive.h"
#include "link_timeout.h"
#include "run_cli.h"

namespace {

namespace fs = std::filesystem;
using test::HostileDrive;
using testsupport::ReadFile;
using testsupport::TreeOf;
using testsupport::WriteFile;

// The folders of one row: base holds drive (served as C:), dest (the local directory a
// command copies into, inside base/outside so that an escape shows) and outside.
struct Folders {
  fs::path base, drive, outside, dest;
};

// prepare and check may be left empty, as the test tests them before calling, but lie is called
// without a test, so a row with no lie still needs an empty lambda; an empty std::function would
// throw.
struct Row {
  const char* name;
  std::function<void(const Folders&)> prepare;  // fills the drive and the local side
  std::function<void(HostileDrive&)> lie;
  std::vector<std::string> command;  // after the link options; DEST (or DEST/name) is replaced
  int exit_code;
  // Looked for as a substring of the error output, so an empty text here would match any output
  // and check nothing.
  std::string err_has;
  std::function<void(const Folders&)> check;  // what must hold afterwards
  // Function codes the far end must never have been sent (nothing opened for writing...).
  std::vector<uint8_t> never_sent = {};
};

// The code starts at -1, which no row expects, so an Outcome that was never filled in cannot pass
// for a finished run.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Starts a peer that plays the drive's script, puts the link options in front of the command and
// runs the CLI in this process with both streams captured. The test calls it for the row's own
// command, and a prepare step may call it too, to bring about an earlier run.
Outcome RunCommand(const HostileDrive& drive, const std::vector<std::string>& command,
                   const Folders& f) {
  // Has to stay alive until RunCli returns, since the command talks to the device this object
  // provides.
  test::HostilePeer peer(drive.Script());
  std::vector<std::string> args = {"--device", peer.device(), "--baud", "115200"};
  for (const auto& arg : command) {
    if (arg == "DEST") {
      args.push_back(f.dest.string());
    } else if (arg.rfind("DEST/", 0) == 0) {
      // Cuts off the five characters of "DEST/", slash included: "DEST/pipe" becomes dest /
      // "pipe". With the slash kept, "/pipe" would be an absolute path and the join would drop
      // dest altogether.
      args.push_back((f.dest / arg.substr(5)).string());
    } else {
      args.push_back(arg);
    }
  }
  std::ostringstream out, err;
  Outcome run;
  run.code = cli::RunCli(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Looks at one level only and sorts, because directory_iterator gives no fixed order and the
// callers compare with an exact list.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Compares exact lists at the two levels above dest, so a stray file at either level fails the
// row. From dest/SUB the name ../../VICT.TXT would land in outside, and from dest itself in base.
// What happens inside dest is left to each row's check.
void NothingOutsideDest(const Folders& f) {
  EXPECT_EQ(NamesIn(f.base), (std::vector<std::string>{"drive", "outside"})) << "written outside";
  EXPECT_EQ(NamesIn(f.outside), (std::vector<std::string>{"dest"})) << "written beside dest";
}

std::vector<Row> Rows() {
  // The file A.TXT is a genuine entry beside the false ones a row adds, so a check can tell
  // whether the command still took it after meeting a bad name.
  const auto drive_with_sub = [](const Folders& f) {
    fs::create_directories(f.drive / "SUB");
    WriteFile(f.drive / "SUB" / "A.TXT", "aaa");
  };
  return {
      // A local source that is not a regular file is refused before anything is sent.
      {"put of a named pipe with no writer",
       [](const Folders& f) { ASSERT_EQ(::mkfifo((f.dest / "pipe").c_str(), 0600), 0); },
       [](HostileDrive&) {},
       {"put", "DEST/pipe", "C:\\"},
       1,
       "not a regular file",
       [](const Folders& f) { EXPECT_TRUE(TreeOf(f.drive).empty()); },
       {filer::fnOpenWrite}},
      // A failed put removes the palmtop's file only where the put changed it.
      {"single put whose open for writing the palmtop refuses (status 4)",
       [](const Folders& f) {
         WriteFile(f.drive / "KEEP.TXT", "earlier");
         // Differs from the drive's copy in length and content, so any write that got through
         // would show when KEEP.TXT is read back as "earlier".
         WriteFile(f.dest / "KEEP.TXT", std::string(5000, 'n'));
       },
       [](HostileDrive& d) {
         // The refusal comes at the open, before the file on the drive has been touched, so the
         // message must call it unchanged and the put must not remove it.
         d.Refuse({filer::fnOpenWrite, "C:\\KEEP.TXT"}, 4);
       },
       {"put", "DEST/KEEP.TXT", "C:\\"},
       1,
       "C:\\KEEP.TXT on the palmtop is unchanged",
       [](const Folders& f) { EXPECT_EQ(ReadFile(f.drive / "KEEP.TXT"), "earlier"); }},
      {"batch put whose open for writing of one file the palmtop refuses",
       [](const Folders& f) {
         WriteFile(f.drive / "KEEP.TXT", "earlier");
         WriteFile(f.dest / "KEEP.TXT", std::string(5000, 'n'));
         // The second file is not refused. It must arrive although the first one failed, while the
         // command as a whole still ends with 1.
         WriteFile(f.dest / "OTHER.TXT", "other");
       },
       [](HostileDrive& d) {
         d.Refuse({filer::fnOpenWrite, "C:\\KEEP.TXT"}, 4);
       },
       {"put", "DEST/KEEP.TXT", "DEST/OTHER.TXT", "C:\\"},
       1,
       "C:\\KEEP.TXT on the palmtop is unchanged",
       [](const Folders& f) {
         EXPECT_EQ(ReadFile(f.drive / "KEEP.TXT"), "earlier");
         EXPECT_EQ(ReadFile(f.drive / "OTHER.TXT"), "other");
       }},
      {"put that emptied the earlier file and then lost its second block",
       [](const Folders& f) {
         WriteFile(f.drive / "BIG.TXT", "earlier");
         // Long enough to need more than one write block, which the refusal of the second block
         // depends on.
         WriteFile(f.dest / "BIG.TXT", std::string(5000, 'n'));
       },
       [](HostileDrive& d) {
         // Here the open and the first block succeed, so "earlier" is already lost when the put
         // fails. That is the opposite case to the refused open: the remainder must be removed,
         // and the check expects no BIG.TXT at all.
         d.Refuse({filer::fnWriteBlock, "", 2}, 29);
       },
       {"put", "--retries", "0", "DEST/BIG.TXT", "C:\\"},
       1,
       "no incomplete file is left on the palmtop",
       [](const Folders& f) { EXPECT_FALSE(fs::exists(f.drive / "BIG.TXT")); }},
      // A received tree never writes through a link already in the destination.
      {"get -r into a tree whose file and subdirectory are links",
       [](const Folders& f) {
         fs::create_directories(f.drive / "TOP" / "SUB");
         WriteFile(f.drive / "TOP" / "HELLO.TXT", "new");
         WriteFile(f.drive / "TOP" / "SUB" / "A.TXT", "aaa");
         fs::create_directories(f.dest / "TOP");
         fs::create_directories(f.dest / "real");
         WriteFile(f.dest / "real" / "target.txt", "mine");
         // A relative link target is resolved from the folder that holds the link, so from
         // dest/TOP this leads to dest/real/target.txt. A write that followed the link would
         // replace "mine" with "new".
         fs::create_symlink("../real/target.txt", f.dest / "TOP" / "HELLO.TXT");
         // Covers the directory case: a copy that went through this link would put A.TXT into
         // dest/real.
         fs::create_symlink("../real", f.dest / "TOP" / "SUB");
       },
       [](HostileDrive&) {},
       {"get", "-r", "C:\\TOP", "DEST"},
       1,
       "a symbolic link of that name is in the way",
       [](const Folders& f) {
         EXPECT_EQ(ReadFile(f.dest / "real" / "target.txt"), "mine");
         // These folders lie inside dest, where NothingOutsideDest does not look, so the row
         // itself has to show that nothing came through the SUB link.
         EXPECT_EQ(TreeOf(f.dest / "real"), (std::vector<std::string>{"target.txt"}));
         EXPECT_TRUE(fs::is_symlink(f.dest / "TOP" / "HELLO.TXT"));
       }},
      // Every part of every name from the far end is outside input.
      {"a file named ../../VICT.TXT inside the tree of get -r",
       drive_with_sub,
       [](HostileDrive& d) {
         // Added to the real listing, not put in its place, so A.TXT is still listed and must be
         // copied even though the command ends with 1.
         d.ListAlso("C:\\SUB\\*.*", {HostileDrive::File("../../VICT.TXT", 0)});
       },
       {"get", "-r", "C:\\SUB", "DEST"},
       1,
       "\"../../VICT.TXT\" holds a slash",
       [](const Folders& f) { EXPECT_EQ(ReadFile(f.dest / "SUB" / "A.TXT"), "aaa"); }},
      {"a directory named ../UP inside the tree of get -r",
       drive_with_sub,
       [](HostileDrive& d) { d.ListAlso("C:\\SUB\\*.*", {HostileDrive::Dir("../UP")}); },
       {"get", "-r", "C:\\SUB", "DEST"},
       1,
       "holds a slash",
       [](const Folders& f) { EXPECT_EQ(ReadFile(f.dest / "SUB" / "A.TXT"), "aaa"); }},
      {"a wildcard get whose match is named ../../VICT.TXT",
       drive_with_sub,
       [](HostileDrive& d) {
         // Without -r the matches go straight into dest and not into dest/SUB, so here the same
         // name would climb one level higher, to base/VICT.TXT.
         d.ListAlso("C:\\SUB\\*.*", {HostileDrive::File("../../VICT.TXT", 0)});
       },
       {"get", "C:\\SUB\\*.*", "DEST"},
       1,
       "holds a slash",
       [](const Folders& f) { EXPECT_EQ(ReadFile(f.dest / "A.TXT"), "aaa"); }},
      // A drive the palmtop does not serve is an error, never an empty directory.
      {"put into a drive the palmtop does not serve",
       [](const Folders& f) { WriteFile(f.dest / "A.TXT", "aaa"); },
       [](HostileDrive&) {},
       {"put", "DEST/A.TXT", "Z:\\"},
       1,
       "the palmtop has no drive Z:",
       {}},
      {"mkdir on a drive the palmtop does not serve",
       {},
       [](HostileDrive&) {},
       {"mkdir", "Z:\\NEW"},
       1,
       "the palmtop has no drive Z:",
       {}},
      {"mkdir the palmtop answers with status 5 and does not carry out",
       {},
       [](HostileDrive& d) {
         // The request gets an answer but the directory is not made, so the command must report a
         // failure and the drive must stay empty.
         d.Refuse({filer::fnMakeDir, "C:\\NEW"}, 5);
       },
       {"mkdir", "C:\\NEW"},
       1,
       "Couldn't make directory C:\\NEW: the palmtop did not make it",
       [](const Folders& f) { EXPECT_TRUE(TreeOf(f.drive).empty()); }},
      // A failed read is never an empty directory, at a root as below it.
      {"root searched with status 21 and no entry: ls",
       {},
       [](HostileDrive& d) { d.ListInstead("C:\\*.*", {}, 21); },
       {"ls", "C:\\"},
       1,
       "Couldn't list C:\\: the drive is not ready (DOS error 21)",
       {}},
      {"root searched with status 21 and no entry: get -r",
       {},
       [](HostileDrive& d) { d.ListInstead("C:\\*.*", {}, 21); },
       {"get", "-r", "C:\\", "DEST"},
       1,
       "the drive is not ready (DOS error 21)",
       [](const Folders& f) { EXPECT_TRUE(TreeOf(f.dest).empty()); }},
      {"root not ready when sync --delete runs after a first sync",
       [](const Folders& f) {
         WriteFile(f.drive / "A.TXT", "aaa");
         WriteFile(f.drive / "B.TXT", "bbb");
         // An honest drive over the same folder, with no lies set, so the first sync succeeds and
         // both sides hold A.TXT and B.TXT. Only after that does the row's own run see a root with
         // no entries, which a sync with --delete could take for two files deleted on the palmtop.
         const Outcome first =
             RunCommand(HostileDrive(f.drive.string()), {"sync", "DEST", "C:\\"}, f);
         // A failed ASSERT returns from this lambda only. The failure is recorded, but the loop
         // goes on to run the row's command.
         ASSERT_EQ(first.code, 0) << first.err;
       },
       [](HostileDrive& d) { d.ListInstead("C:\\*.*", {}, 21); },
       {"sync", "--delete", "DEST", "C:\\"},
       1,
       "not ready",
       [](const Folders& f) {
         // Both local files must survive: an empty listing that came with an error is no evidence
         // that the files are gone.
         EXPECT_EQ(ReadFile(f.dest / "A.TXT"), "aaa");
         EXPECT_EQ(ReadFile(f.dest / "B.TXT"), "bbb");
       }},
      {"subdirectory whose search delivers no entry, not even \".\"",
       drive_with_sub,
       [](HostileDrive& d) { d.ListInstead("C:\\SUB\\*.*", {}, 0); },
       {"get", "-r", "C:\\SUB", "DEST"},
       1,
       "Couldn't list C:\\SUB\\: the palmtop listed nothing in it",
       [](const Folders& f) { EXPECT_TRUE(TreeOf(f.dest).empty()); }},
      {"subdirectory inside a tree whose search delivers no entry",
       [](const Folders& f) {
         fs::create_directories(f.drive / "TOP" / "SUB");
         // TOP itself lists normally and only the nested search comes back empty, so the error has
         // to be noticed partway through the walk and name the inner directory.
         WriteFile(f.drive / "TOP" / "SUB" / "A.TXT", "aaa");
       },
       [](HostileDrive& d) { d.ListInstead("C:\\TOP\\SUB\\*.*", {}, 18); },
       {"ls", "-r", "C:\\TOP"},
       1,
       "Couldn't list C:\\TOP\\SUB\\: the palmtop listed nothing in it",
       {}},
      {"subdirectory listed without \".\"",
       drive_with_sub,
       [](HostileDrive& d) { d.ListInstead("C:\\SUB\\*.*", {HostileDrive::File("A.TXT", 3)}); },
       {"ls", "C:\\SUB"},
       1,
       "holds no \".\"",
       {}},
      {"silent for good at the second block of a get",
       [](const Folders& f) { WriteFile(f.drive / "A.TXT", std::string(5000, 'a')); },
       [](HostileDrive& d) {
         // The first block has arrived by then, so the check that dest is empty also shows that no
         // partly received file is left behind.
         d.Silent({filer::fnReadBlock, "", 2});
       },
       {"get", "C:\\A.TXT", "DEST"},
       1,
       "Timeout occurred! [GetPacket]",
       [](const Folders& f) { EXPECT_TRUE(TreeOf(f.dest).empty()); }},
      {"open for reading answered with status 5 and nothing done",
       [](const Folders& f) { WriteFile(f.drive / "A.TXT", "aaa"); },
       [](HostileDrive& d) {
         d.Refuse({filer::fnOpenRead, "C:\\A.TXT"}, 5);
       },
       {"get", "C:\\A.TXT", "DEST"},
       1,
       "Couldn't copy file",
       [](const Folders& f) { EXPECT_TRUE(TreeOf(f.dest).empty()); }},
  };
}

class LyingDrive : public ::testing::Test {
 protected:
  // The silent row ends only when the wait for a byte runs out, so a short limit keeps the test
  // quick. The setting outlives the fixture, which is why TearDown puts the default back.
  void SetUp() override { filer::SetByteTimeout(std::chrono::milliseconds(200)); }
  void TearDown() override { filer::SetByteTimeout(filer::kDefaultByteTimeout); }
};

// Takes each row through the same steps: fresh folders, prepare, lie, run, then the checks. They
// are EXPECTs, so one failing row does not keep the later ones from running.
TEST_F(LyingDrive, EveryRowFailsCleanlyAndKeepsBothSides) {
  // The process id keeps two test processes running at once from clearing each other's folders.
  const fs::path base = fs::temp_directory_path() / ("lying-" + std::to_string(::getpid()));
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    fs::remove_all(base);
    // Filled by position, so the order must match the declaration: base, drive, outside, dest.
    Folders f{base, base / "drive", base / "outside", base / "outside" / "dest"};
    fs::create_directories(f.drive);
    fs::create_directories(f.dest);
    if (row.prepare) row.prepare(f);
    // Made anew for each row, so neither the lies nor the requests seen carry over from the row
    // before.
    HostileDrive drive(f.drive.string());
    row.lie(drive);
    const Outcome run = RunCommand(drive, row.command, f);
    EXPECT_EQ(run.code, row.exit_code) << run.out << run.err;
    EXPECT_NE(run.err.find(row.err_has), std::string::npos) << run.err;
    NothingOutsideDest(f);
    if (row.check) row.check(f);
    // Each entry seen begins with the function code in decimal and a space, and rfind at position
    // 0 tests for that beginning. The space matters: code 2 looks for "2 ", which does not match
    // an entry starting with "21 ".
    for (const std::string& seen : drive.Seen())
      for (const uint8_t code : row.never_sent)
        EXPECT_NE(seen.rfind(std::to_string(code) + " ", 0), 0u) << seen;
  }
  fs::remove_all(base);
}

}  // namespace
