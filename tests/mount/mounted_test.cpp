// The parlane-mount program on a real FUSE mount, against the far end over a
// pseudo-terminal: what ls, cat, cp, an editor's save, mkdir, rmdir and rm see and do
// through the kernel, a silent far end giving EIO while the mount stays up, and the
// unmount (or Ctrl-C) saying goodbye and removing the cache. Skipped where FUSE cannot mount here.
#include "mounted_fixture.h"

namespace {

namespace fs = std::filesystem;
using mounted::IsMountPoint;
using mounted::Mounted;
using mounted::Names;
using mounted::OpenError;
using mounted::Start;
using mounted::Wait;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::WriteFile;

TEST_F(Mounted, ProgramsListReadCopyAndSaveThroughTheMount) {
  fs::create_directories(drive / "DATA");
  // The sizes cover the edges of the 2048-byte blocks files move in: none, part of one, exactly
  // one, and 100000 bytes, which is 48 full blocks and a last one of 1696 bytes.
  const std::map<std::string, std::string> files = {{"EMPTY.BIN", ""},
                                                    {"ONE.BIN", "1"},
                                                    {"BLOCK.BIN", RandomBytes(2048, 5)},
                                                    {"BIG.BIN", RandomBytes(100000, 6)}};
  for (const auto& [name, bytes] : files) WriteFile(drive / "DATA" / name, bytes);
  WriteFile(drive / "MEMO.TXT", "first draft");
  WriteFile(drive / "RO.TXT", "keep");
  // The mode is set on the host file behind the palmtop's drive; the mount has to learn of it
  // through the listing and show it as 0444, as checked at the end.
  fs::permissions(drive / "RO.TXT", fs::perms::owner_read);
  Mount();

  EXPECT_EQ(Names(mnt), std::set<std::string>{"C"});
  EXPECT_EQ(Names(mnt / "C"), (std::set<std::string>{"data", "memo.txt", "ro.txt"}));
  EXPECT_EQ(Names(mnt / "C" / "DATA"),
            (std::set<std::string>{"big.bin", "block.bin", "empty.bin", "one.bin"}));
  for (const auto& [name, bytes] : files) {
    // The folders are spelled in lower case and the files in upper case, unlike the listing above,
    // so these lookups also depend on case being ignored.
    EXPECT_EQ(fs::file_size(mnt / "c" / "data" / name), bytes.size()) << name;
    EXPECT_EQ(ReadFile(mnt / "c" / "data" / name), bytes) << name;
  }

  // cp in and back out.
  const std::string copied = RandomBytes(100000, 7);
  WriteFile(local / "IN.BIN", copied);
  // The new file is sent when it is closed, before the close returns, so the palmtop's drive can
  // be checked right after the copy with no waiting.
  fs::copy_file(local / "IN.BIN", mnt / "C" / "in.bin");
  EXPECT_EQ(ReadFile(drive / "IN.BIN"), copied);
  fs::copy_file(mnt / "C" / "IN.BIN", local / "OUT.BIN");
  EXPECT_EQ(ReadFile(local / "OUT.BIN"), copied);

  // An editor's save: the new text under a temporary name, renamed over the old.
  WriteFile(mnt / "C" / "MEMO.$$$", "second draft");
  ASSERT_EQ(::rename((mnt / "C" / "MEMO.$$$").c_str(), (mnt / "C" / "MEMO.TXT").c_str()), 0)
      << std::strerror(errno);
  EXPECT_EQ(ReadFile(drive / "MEMO.TXT"), "second draft");
  EXPECT_EQ(ReadFile(mnt / "C" / "MEMO.TXT"), "second draft");
  EXPECT_FALSE(fs::exists(drive / "MEMO.$$$"));

  // Directories and deletion.
  ASSERT_TRUE(fs::create_directory(mnt / "C" / "NOTES"));
  WriteFile(mnt / "C" / "NOTES" / "A.TXT", "a");
  // The folder still holds A.TXT, so the removal has to fail and leave the folder in place; the
  // same call succeeds below once the file is gone.
  EXPECT_EQ(::rmdir((mnt / "C" / "NOTES").c_str()), -1);
  EXPECT_EQ(errno, ENOTEMPTY);
  EXPECT_EQ(::unlink((mnt / "C" / "NOTES" / "A.TXT").c_str()), 0);
  EXPECT_EQ(::rmdir((mnt / "C" / "NOTES").c_str()), 0) << std::strerror(errno);
  EXPECT_FALSE(fs::exists(drive / "NOTES"));

  // A read-only file.
  EXPECT_EQ(fs::status(mnt / "C" / "RO.TXT").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(OpenError(mnt / "C" / "RO.TXT", O_WRONLY), EACCES);
  EXPECT_EQ(ReadFile(mnt / "C" / "RO.TXT"), "keep");
}

// What a shell command printed and its exit status; the command runs in dir.
struct Ran {
  // Stays -1 when the shell could not be started, which no exit status (0 to 255) can be mistaken
  // for.
  int status = -1;
  std::string output;
};

Ran Shell(const fs::path& dir, const std::string& command) {
  // The braces make the redirections cover the whole command, even one joined with && or spread
  // over lines: its errors land in the output, and it finds an empty standard input instead of
  // waiting on the test's. If cd fails, the command does not run. The folder stands in single
  // quotes, so its path must not contain one.
  const std::string line = "cd '" + dir.string() + "' && { " + command + " ; } </dev/null 2>&1";
  Ran ran;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) return ran;
  char buffer[4096];
  // Reads until the pipe is at its end before pclose: a command with more output than the pipe
  // holds would otherwise block or be cut off.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    ran.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A shell ended by a signal gives a plain 128, without the signal's number that Wait adds.
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return ran;
}

// Where a program the test needs is missing, why; empty where it is there.
std::string Missing(const std::vector<std::string>& programs) {
  // Stops at the first program not found and names that one. The names go into the shell line
  // unquoted, so they must be plain words.
  for (const std::string& program : programs) {
    if (std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0)
      return program + " is not installed (scripts/setup.sh installs it)";
  }
  return {};
}

TEST_F(Mounted, CopyingOntoAnotherSpellingOfTheSameFileIsRefused) {
  WriteFile(drive / "SAME.TXT", "the only copy");
  Mount();
  // cp tells that two names are one file by device and inode number. Were the two spellings given
  // different inodes, cp would empty the destination, and with it the source, before reading it.
  const Ran cp = Shell(mnt / "C", "cp same.txt SAME.TXT");
  EXPECT_NE(cp.status, 0) << cp.output;
  EXPECT_NE(cp.output.find("same file"), std::string::npos) << cp.output;
  EXPECT_EQ(ReadFile(drive / "SAME.TXT"), "the only copy");
}

TEST_F(Mounted, RsyncOfLowerCaseNamesWithDeleteKeepsWhatItSent) {
  if (const std::string why = Missing({"rsync"}); !why.empty()) GTEST_SKIP() << why;
  fs::create_directories(local / "lc" / "sub");
  WriteFile(local / "lc" / "todo.txt", "to do");
  WriteFile(local / "lc" / "notes.txt", "notes");
  WriteFile(local / "lc" / "sub" / "a.txt", "a");
  fs::create_directories(drive / "LC");
  Mount();
  for (int run = 0; run < 2; ++run) {
    // With --inplace rsync writes straight to the final name, with no temporary file and rename;
    // -v makes it print a "deleting" line for what it removes, which the check below looks for.
    const Ran rsync = Shell(root, "rsync -r --inplace --delete-after -v local/lc/ mnt/C/LC/");
    ASSERT_EQ(rsync.status, 0) << rsync.output << ReadFile(root / "mount.err");
    EXPECT_EQ(rsync.output.find("deleting"), std::string::npos) << rsync.output;
  }
  EXPECT_EQ(ReadFile(drive / "LC" / "TODO.TXT"), "to do");
  EXPECT_EQ(ReadFile(drive / "LC" / "NOTES.TXT"), "notes");
  EXPECT_EQ(ReadFile(drive / "LC" / "SUB" / "A.TXT"), "a");
}

TEST_F(Mounted, RsyncArchiveBothWaysTwiceSendsNothingTheSecondTime) {
  if (const std::string why = Missing({"rsync"}); !why.empty()) GTEST_SKIP() << why;
  fs::create_directories(local / "src" / "Long Folder Name");
  WriteFile(local / "src" / "plain.txt", "plain");
  WriteFile(local / "src" / "A Long File Name.txt", "long");
  WriteFile(local / "src" / "Long Folder Name" / "inner.bin", RandomBytes(5000, 11));
  // The fraction of a second, and the odd second, cannot be held in DOS times, which count in
  // steps of two seconds, so the mount itself must keep the time for the checks below to pass.
  Shell(local, "touch -d '2021-03-04 05:06:07.891' src/plain.txt 'src/Long Folder Name'");
  Mount();
  // Takes the single character after the label, enough for the counts expected here (3 and 0); a
  // count of 12 would come out as "1". Output without the label gives "?", which matches neither.
  const auto transferred = [](const std::string& output) {
    const std::string key = "Number of regular files transferred: ";
    const size_t at = output.find(key);
    return at == std::string::npos ? std::string("?") : output.substr(at + key.size(), 1);
  };
  // The order matters: the second command copies back what the first one put on the palmtop.
  for (const char* command :
       {"rsync -a --stats local/src/ mnt/C/SRC/", "rsync -a --stats mnt/C/SRC/ local/back/"}) {
    const Ran first = Shell(root, command);
    ASSERT_EQ(first.status, 0) << command << "\n" << first.output << ReadFile(root / "mount.err");
    EXPECT_EQ(transferred(first.output), "3") << command << "\n" << first.output;
    // rsync skips a file whose size and modification time match on both sides, so a time changed
    // on its way through the mount would show up here as a file sent again.
    const Ran second = Shell(root, command);
    ASSERT_EQ(second.status, 0) << command << "\n" << second.output;
    EXPECT_EQ(transferred(second.output), "0") << command << "\n" << second.output;
  }
  EXPECT_EQ(ReadFile(drive / "SRC" / "PLAIN.TXT"), "plain");
  // Spaces become '_' and the name is cut to eight characters: "A Long File Name" turns into
  // A_LONG_F, and "Long Folder Name" below into LONG_FOL.
  EXPECT_EQ(ReadFile(drive / "SRC" / "A_LONG_F.TXT"), "long");
  EXPECT_EQ(ReadFile(drive / "SRC" / "LONG_FOL" / "INNER.BIN"), RandomBytes(5000, 11));
  // Both ways, the time set here came back to the nanosecond.
  const Ran same = Shell(local, "diff -r src back && stat -c %y src/plain.txt back/plain.txt");
  EXPECT_EQ(same.status, 0) << same.output;
  // The first line with its newline. stat printed one line per file, so equal times make the
  // output this line twice.
  const std::string first_time = same.output.substr(0, same.output.find('\n') + 1);
  EXPECT_EQ(same.output, first_time + first_time);
  // rfind from position 0 can match at the start alone, so this asks whether the line begins with
  // the time set; the rest of the fraction and the time zone follow it.
  EXPECT_EQ(first_time.rfind("2021-03-04 05:06:07.891", 0), 0u) << first_time;
}

TEST_F(Mounted, EditorsScriptsAndDatabasesSaveThroughTemporaryFiles) {
  if (const std::string why = Missing({"sed", "python3", "sqlite3"}); !why.empty())
    GTEST_SKIP() << why;
  WriteFile(drive / "CONFIG.INI", "colour=red\n");
  Mount();
  const fs::path c = mnt / "C";
  // sed -i writes a temporary file beside the original and renames it over, so this covers a
  // rename onto an existing name.
  Ran ran = Shell(c, "sed -i s/red/blue/ config.ini");
  EXPECT_EQ(ran.status, 0) << ran.output << ReadFile(root / "mount.err");
  EXPECT_EQ(ReadFile(drive / "CONFIG.INI"), "colour=blue\n");

  ran = Shell(c,
              "python3 -c 'import os, tempfile\n"
              "fd, name = tempfile.mkstemp(dir=\".\", prefix=\".state-\")\n"
              "os.write(fd, b\"saved by python\"); os.fsync(fd); os.close(fd)\n"
              "os.replace(name, \"State File.json\")'");
  EXPECT_EQ(ran.status, 0) << ran.output << ReadFile(root / "mount.err");
  // "State File.json" is held with the name cut to eight characters and the extension to three.
  // The name as written belongs to the rename's target, and the next check finds it in the
  // listing.
  EXPECT_EQ(ReadFile(drive / "STATE_FI.JSO"), "saved by python");
  EXPECT_EQ(Names(c).count("State File.json"), 1u);

  // Three separate processes, so each opens the database afresh and depends on what the one before
  // left through the mount: 1 + 2 + 3 gives the 6 expected below.
  ran = Shell(c,
              "sqlite3 notes.db 'create table t(x); insert into t values (1), (2);' && "
              "sqlite3 notes.db 'begin; insert into t values (3); commit;' && "
              "sqlite3 notes.db 'select sum(x) from t;'");
  EXPECT_EQ(ran.status, 0) << ran.output << ReadFile(root / "mount.err");
  EXPECT_EQ(ran.output, "6\n");
  // The journal is notes.db-journal, whose extension is cut to "DB-" on the palmtop.
  EXPECT_FALSE(fs::exists(drive / "NOTES.DB-")) << "the journal is gone after the commit";
  // Copied from the palmtop's drive and not through the mount, so the integrity check judges the
  // bytes that were really sent, not the mount's own copy.
  fs::copy_file(drive / "NOTES.DB", local / "copy.db");
  ran = Shell(local, "sqlite3 copy.db 'pragma integrity_check; select count(*) from t;'");
  EXPECT_EQ(ran.output, "ok\n3\n") << "the palmtop's copy of the database";
}

TEST_F(Mounted, TarCpAndGitWorkOnTheMount) {
  if (const std::string why = Missing({"tar", "git"}); !why.empty()) GTEST_SKIP() << why;
  fs::create_directories(local / "tree" / "Sub Dir");
  WriteFile(local / "tree" / "readme.md", "# readme");
  WriteFile(local / "tree" / "Sub Dir" / "data file.bin", RandomBytes(3000, 12));
  Shell(local, "touch -d '2020-01-02 03:04:05' tree/readme.md && tar cf tree.tar tree");
  Mount();
  const fs::path c = mnt / "C";
  Ran ran = Shell(c, "tar xf '" + (local / "tree.tar").string() + "'");
  EXPECT_EQ(ran.status, 0) << ran.output << ReadFile(root / "mount.err");
  EXPECT_EQ(ReadFile(drive / "TREE" / "README.MD"), "# readme");
  EXPECT_EQ(ReadFile(drive / "TREE" / "SUB_DIR" / "DATA_FIL.BIN"), RandomBytes(3000, 12));
  ran = Shell(c, "stat -c %y tree/readme.md");
  // The first 19 characters are the date and time to the second; the fraction and time zone that
  // stat adds are left out.
  EXPECT_EQ(ran.output.substr(0, 19), "2020-01-02 03:04:05");

  // Written as Copied and compared as copied: diff has to reach the same folder through the other
  // spelling.
  ran = Shell(root, "cp -a local/tree mnt/C/Copied && diff -r local/tree mnt/C/copied");
  EXPECT_EQ(ran.status, 0) << ran.output << ReadFile(root / "mount.err");
  EXPECT_EQ(ReadFile(drive / "COPIED" / "SUB_DIR" / "DATA_FIL.BIN"), RandomBytes(3000, 12));

  // The author is given on the command line so that the commit does not depend on this machine's
  // git settings. A clean work tree makes git status --porcelain print nothing, leaving the log's
  // single line as the output.
  ran = Shell(c,
              "mkdir repo && cd repo && git init -q && echo hello > hello.txt && "
              "git add hello.txt && git -c user.name=T -c user.email=t@example.org "
              "commit -q -m first && git log --format=%s && git status --porcelain");
  EXPECT_EQ(ran.status, 0) << ran.output << ReadFile(root / "mount.err");
  EXPECT_EQ(ran.output, "first\n");
  EXPECT_EQ(ReadFile(drive / "REPO" / "HELLO.TXT"), "hello\n");
  EXPECT_TRUE(fs::exists(drive / "REPO" / "_GIT" / "HEAD"));
  // The palmtop's folder, copied back here, is the same repository.
  ran = Shell(root, "cp -r mnt/C/repo local/repo-copy && git -C local/repo-copy log --format=%s");
  EXPECT_EQ(ran.output, "first\n") << ran.output;
}

TEST_F(Mounted, ListingsWorkBesideATransferAndAKilledReaderFreesTheLink) {
  const std::string big = RandomBytes(60000, 14);  // about a minute at 9600 bit/s
  WriteFile(drive / "BIG.BIN", big);
  WriteFile(drive / "SMALL.TXT", "small");
  Mount(9600);
  // This puts the listing in the mount's hands before the link gets busy; the same listing is
  // asked for again during the transfer.
  ASSERT_EQ(Names(mnt / "C"), (std::set<std::string>{"big.bin", "small.txt"}));
  sim->ClearRequests();
  const pid_t cat = Start({"cat", (mnt / "C" / "BIG.BIN").string()}, {}, {});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // True once the far end has been asked for a block, which shows that cat's fetch is under way
  // and holds the link.
  const auto reading = [&] {
    for (int code : Functions())
      if (code == filer::fnReadBlock) return true;
    return false;
  };
  while (!reading() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(reading()) << ReadFile(root / "mount.err");
  // While the file moves, what the mount has at hand is answered.
  EXPECT_EQ(Names(mnt / "C"), (std::set<std::string>{"big.bin", "small.txt"}));
  EXPECT_EQ(fs::file_size(mnt / "C" / "small.txt"), 5u);
  int status = 0;
  // With WNOHANG, 0 means the child is still running. This must come before the kill: it proves
  // the listing and the size were answered during the transfer and not after it.
  EXPECT_EQ(::waitpid(cat, &status, WNOHANG), 0) << "the transfer ended first";
  // A killed reader stops the transfer at the next block, well before the file's end,
  // and the link serves the next read.
  ::kill(cat, SIGKILL);
  // A killed cat gives 137 (128 + 9). The value -1 means it was still there after 20 seconds, held
  // by a read the mount had not answered.
  EXPECT_NE(Wait(cat, std::chrono::seconds(20)), -1) << "the killed reader stayed";
  EXPECT_EQ(ReadFile(mnt / "C" / "SMALL.TXT"), "small") << ReadFile(root / "mount.err");
  size_t blocks = 0;
  // The count includes the block read for SMALL.TXT. That read needs the link, so by now the fetch
  // of BIG.BIN has let it go and the count no longer grows.
  for (int code : Functions()) blocks += code == filer::fnReadBlock ? 1 : 0;
  EXPECT_LT(blocks, 20u) << "BIG.BIN takes 30 blocks";
}

TEST_F(Mounted, HeadOfAColdFileEndsOnceItsFirstBytesAreIn) {
  const std::string big = RandomBytes(60000, 16);  // 30 blocks, about a minute at 9600 bit/s
  WriteFile(drive / "BIG.BIN", big);
  Mount(9600);
  ASSERT_EQ(Names(mnt / "C"), (std::set<std::string>{"big.bin"}));
  sim->ClearRequests();
  // head leaves after its 16 bytes, which closes the file; the fetch then has no reader and stops
  // between blocks.
  const Ran head = Shell(root, "head -c 16 mnt/C/BIG.BIN");
  size_t blocks = 0;
  for (int code : Functions()) blocks += code == filer::fnReadBlock ? 1 : 0;
  EXPECT_TRUE(head.output == big.substr(0, 16)) << head.output;
  // The first block, not the file nor the kernel's read-ahead of several pages.
  EXPECT_LE(blocks, 4u) << "of 30";
}

TEST_F(Mounted, AnEditWhoseSendAKillCutShortIsSentByTheNextMount) {
  const std::string bytes = RandomBytes(30000, 13);
  WriteFile(local / "BIG.BIN", bytes);
  Mount(9600);  // some 30 s of sending
  pid_t cp = Start({"cp", (local / "BIG.BIN").string(), (mnt / "C" / "big.bin").string()}, {}, {});
  // Killed once the palmtop has opened the file (the send has begun).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The file appears on the palmtop's drive when the far end opens it for writing, while cp is
  // still waiting in its close for the send to finish.
  while (!fs::exists(drive / "BIG.BIN") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(drive / "BIG.BIN")) << ReadFile(root / "mount.err");
  ::kill(pid, SIGKILL);
  // SIGKILL gives the program no chance to say goodbye or tidy up, so the unsent copy stays in the
  // state folder for the next mount.
  Wait(pid, std::chrono::seconds(30));
  // Tells TearDown that there is no program left to unmount or wait for.
  pid = -1;
  Wait(cp, std::chrono::seconds(30));
  // The kernel keeps the mount point after its program has died, and the next Mount needs the
  // folder free.
  Unmount();  // the dead mount's point
  // Shows that the kill really fell in the middle of the send; a complete file here would leave
  // nothing to test.
  EXPECT_LT(fs::file_size(drive / "BIG.BIN"), bytes.size());

  // Shell does not set the state folder as Start does, so the command names it itself; otherwise
  // --pending would look in the user's own.
  const std::string list_pending =
      "XDG_STATE_HOME='" + state_home.string() + "' " PARLANE_MOUNT_PROGRAM " --pending";
  const Ran pending = Shell(root, list_pending);
  // The entry gives the palmtop's path, the name as written and the full 30000 bytes of the kept
  // copy, not the shorter length that reached the palmtop.
  EXPECT_NE(pending.output.find("C:\\BIG.BIN (big.bin), 30000 bytes"), std::string::npos)
      << pending.output;
  Mount();
  // Read from the palmtop's drive as soon as the mount is there, so the waiting edit must have
  // been sent before the mount point appeared.
  EXPECT_EQ(ReadFile(drive / "BIG.BIN"), bytes) << ReadFile(root / "mount.err");
  EXPECT_EQ(Names(mnt / "C"), std::set<std::string>{"big.bin"});
  ASSERT_EQ(Unmount(), 0);
  EXPECT_EQ(Wait(pid, std::chrono::seconds(30)), 0) << ReadFile(root / "mount.err");
  pid = -1;
  EXPECT_NE(Shell(root, list_pending).output.find("No edits are waiting"), std::string::npos);
}

TEST_F(Mounted, ASilentFarEndGivesEioAndTheMountServesAgainWhenItAnswers) {
  WriteFile(drive / "A.TXT", "answered");
  Mount();
  ASSERT_TRUE(fs::exists(mnt / "C" / "A.TXT"));  // listed before the far end goes quiet
  palmsim::Faults faults;
  faults.silent = true;
  sim->SetFaults(faults);
  // The program hears EIO: from the open when the listing has aged out meanwhile, else
  // from the read that fetches the file.
  const int fd = ::open((mnt / "C" / "A.TXT").c_str(), O_RDONLY | O_CLOEXEC);
  // Saved at once, since later calls may change errno. It counts only if the open failed;
  // otherwise the read's error replaces it, taken before the close.
  int error = errno;
  if (fd >= 0) {
    char buffer[16];
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), -1);
    error = errno;
    ::close(fd);
  }
  EXPECT_EQ(error, EIO) << ReadFile(root / "mount.err");

  sim->SetFaults({});
  // The same mount reads the file with no restart: the failure must neither stick to the file nor
  // leave the link unusable.
  EXPECT_EQ(ReadFile(mnt / "C" / "A.TXT"), "answered") << ReadFile(root / "mount.err");
  EXPECT_TRUE(IsMountPoint(mnt));
}

TEST_F(Mounted, UnmountOrCtrlCSaysGoodbyeClosesAndRemovesTheCache) {
  WriteFile(drive / "A.TXT", "cached");
  // Both ways of ending run on the same mount folder, so the second round also shows that the
  // first left it free to mount on again.
  for (const bool by_ctrl_c : {false, true}) {
    SCOPED_TRACE(by_ctrl_c ? "Ctrl-C" : "fusermount3 -u");
    Mount();
    EXPECT_EQ(ReadFile(mnt / "C" / "A.TXT"), "cached");
    EXPECT_EQ(std::distance(fs::directory_iterator(Copies()), {}), 1) << "the copy";
    // Leaves out the listing and the fetch, so that the exact comparison below sees just what
    // ending the mount sends.
    sim->ClearRequests();
    if (by_ctrl_c)
      ::kill(pid, SIGINT);
    else
      ASSERT_EQ(Unmount(), 0);
    // The goodbye and the removal of copies happen while the program is ending, so the checks
    // below must wait for it. Ctrl-C too has to end in status 0, not in 130 as a death by SIGINT
    // would.
    EXPECT_EQ(Wait(pid, std::chrono::seconds(30)), 0) << ReadFile(root / "mount.err");
    pid = -1;
    EXPECT_FALSE(IsMountPoint(mnt));
    // One goodbye and nothing else: the file was read but not changed, so there is no edit to
    // send.
    EXPECT_EQ(Functions(), std::vector<int>{filer::fnHangup});
    EXPECT_TRUE(fs::is_empty(Copies())) << "clean copies go at unmount";
  }
}

// A device that cannot be opened is reported as the command line reports it: the port,
// then the device and the reason; a settings file that cannot be read is named first.
// Control bytes of the device and of the settings file's path show as '?'. Nothing is
// mounted, so FUSE is not needed.
TEST(MountProgram, AFailedOpenNamesThePortTheDeviceAndWhy) {
  // The process id keeps two runs of this test at the same time out of each other's folder.
  const std::string base = "mount_open_" + std::to_string(::getpid()) + "_";
  const fs::path root = fs::temp_directory_path() / (base + "\x1b[1m");
  // The escape byte in the folder's name is shown as '?', while the printable "[1m" after it
  // stays, so the expected messages are built from this form and the files from the real one.
  const std::string shown_root = (fs::temp_directory_path() / (base + "?[1m")).string();
  fs::remove_all(root);
  fs::create_directories(root / "mnt");
  struct Case {
    const char* what;
    // Puts a directory where the settings file belongs, which makes it unreadable whatever rights
    // the test runs with.
    bool settings_is_directory;
    std::vector<std::string> port;  // the options choosing the device
    std::string err;
  };
  const std::string reason = "No such file or directory.\n";
  const std::vector<Case> cases = {
      {"missing device",
       false,
       {"--device", (root / "no-such").string()},
       "parlane-mount: Cannot connect to COM1.\n" + shown_root + "/no-such: " + reason},
      {"control bytes",
       false,
       {"--port", "2", "--device", (root / "tty\r\x9b").string()},
       "parlane-mount: Cannot connect to COM2.\n" + shown_root + "/tty??: " + reason},
      {"unreadable settings",
       true,
       {"--device", (root / "no-such").string()},
       "parlane-mount: warning: The settings file " + shown_root +
           "/config/Parlane.ini is a directory: its settings are not used.\n"
           "parlane-mount: Cannot connect to COM1.\n" +
           shown_root + "/no-such: " + reason},
  };
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that a Parlane.ini directory made for one does not bring its
    // warning into another.
    fs::remove_all(root / "config");
    fs::create_directories(root / "config");
    if (c.settings_is_directory) fs::create_directories(root / "config" / "Parlane.ini");
    std::vector<std::string> words = {PARLANE_MOUNT_PROGRAM};
    words.insert(words.end(), c.port.begin(), c.port.end());
    words.insert(words.end(), {"-f", (root / "mnt").string()});
    const pid_t pid = Start(words, (root / "err").string(), (root / "state").string());
    // 1 is the program's own failure status; 127 would mean it could not be started, and -1 that
    // it was still running after 60 seconds.
    EXPECT_EQ(Wait(pid, std::chrono::seconds(60)), 1);
    // The whole error output is compared, so an extra line or a different order of the messages
    // fails as well.
    EXPECT_EQ(ReadFile(root / "err"), c.err);
  }
  ::unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(root);
}

}  // namespace
