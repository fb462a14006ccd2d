// The parlane-mount program on a real FUSE mount, against the far end over a
// pseudo-terminal: what ls, cat, cp, an editor's save, mkdir, rmdir and rm see and do
// through the kernel, a silent far end giving EIO while the mount stays up, and the
// unmount (or Ctrl-C) saying goodbye and removing the cache. Skipped where FUSE cannot mount here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "far_end_drive.h"
#include "frame.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Where FUSE cannot mount, the reason; empty where it can.
std::string WhyFuseCannotMount() {
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
  ::close(fd);
  if (std::system("command -v fusermount3 >/dev/null 2>&1") != 0)
    return "fusermount3 is not installed (Debian package fuse3)";
  return {};
}

// Runs program with args, standard error into err_file when given; returns its pid.
pid_t Start(const std::vector<std::string>& words, const std::string& err_file,
            const std::string& tmpdir) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!err_file.empty()) {
      const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
    }
    if (!tmpdir.empty()) ::setenv("TMPDIR", tmpdir.c_str(), 1);
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (auto& word : copy) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status of pid once it ends within the deadline; -1 (and killed) otherwise.
int Wait(pid_t pid, std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

bool IsMountPoint(const fs::path& dir) {
  struct stat inside {
  }, above{};
  return ::stat(dir.c_str(), &inside) == 0 && ::stat(dir.parent_path().c_str(), &above) == 0 &&
         inside.st_dev != above.st_dev;
}

// errno of open(path, flags), or 0 when it opened.
int OpenError(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

class Mounted : public ::testing::Test, protected testsupport::FarEndDrive {
 protected:
  void SetUp() override {
    if (const std::string why = WhyFuseCannotMount(); !why.empty())
      GTEST_SKIP() << "no FUSE mount possible here: " << why;
    MakeFolders("mounted");
    mnt = root / "mnt";
    cache_parent = root / "tmp";
    fs::create_directories(mnt);
    fs::create_directories(cache_parent);
  }

  void TearDown() override {
    if (pid > 0) {
      if (IsMountPoint(mnt)) {
        EXPECT_EQ(Unmount(), 0) << "fusermount3 -u";
      }
      EXPECT_NE(Wait(pid, std::chrono::seconds(30)), -1)
          << "parlane-mount did not end after the unmount: " << ReadFile(root / "mount.err");
    }
    StopFarEndDrive();
  }

  // Starts the far end and parlane-mount in the foreground on mnt, and waits until the
  // mount is there.
  void Mount() {
    RestartFarEnd({});
    pid = Start({PARLANE_MOUNT_PROGRAM, "--device", link, "-f", mnt.string()},
                (root / "mount.err").string(), cache_parent.string());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!IsMountPoint(mnt)) {
      int status = 0;
      ASSERT_NE(::waitpid(pid, &status, WNOHANG), pid)
          << "parlane-mount ended: " << ReadFile(root / "mount.err");
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "no mount within 30 s";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  int Unmount() {
    return Wait(Start({"fusermount3", "-u", mnt.string()}, {}, {}), std::chrono::seconds(30));
  }

  fs::path mnt, cache_parent;
  pid_t pid = -1;
};

TEST_F(Mounted, ProgramsListReadCopyAndSaveThroughTheMount) {
  fs::create_directories(drive / "DATA");
  const std::map<std::string, std::string> files = {{"EMPTY.BIN", ""},
                                                    {"ONE.BIN", "1"},
                                                    {"BLOCK.BIN", RandomBytes(2048, 5)},
                                                    {"BIG.BIN", RandomBytes(100000, 6)}};
  for (const auto& [name, bytes] : files) WriteFile(drive / "DATA" / name, bytes);
  WriteFile(drive / "MEMO.TXT", "first draft");
  WriteFile(drive / "RO.TXT", "keep");
  fs::permissions(drive / "RO.TXT", fs::perms::owner_read);
  Mount();

  EXPECT_EQ(Names(mnt), std::set<std::string>{"C"});
  EXPECT_EQ(Names(mnt / "C"), (std::set<std::string>{"DATA", "MEMO.TXT", "RO.TXT"}));
  EXPECT_EQ(Names(mnt / "C" / "DATA"),
            (std::set<std::string>{"BIG.BIN", "BLOCK.BIN", "EMPTY.BIN", "ONE.BIN"}));
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(fs::file_size(mnt / "c" / "data" / name), bytes.size()) << name;
    EXPECT_EQ(ReadFile(mnt / "c" / "data" / name), bytes) << name;
  }

  // cp in and back out.
  const std::string copied = RandomBytes(100000, 7);
  WriteFile(local / "IN.BIN", copied);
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
  EXPECT_EQ(::rmdir((mnt / "C" / "NOTES").c_str()), -1);
  EXPECT_EQ(errno, ENOTEMPTY);
  EXPECT_EQ(::unlink((mnt / "C" / "NOTES" / "A.TXT").c_str()), 0);
  EXPECT_EQ(::rmdir((mnt / "C" / "NOTES").c_str()), 0) << std::strerror(errno);
  EXPECT_FALSE(fs::exists(drive / "NOTES"));

  // Names DOS cannot hold, and a read-only file.
  EXPECT_EQ(OpenError(mnt / "C" / "longer-name.txt", O_WRONLY | O_CREAT), EINVAL);
  EXPECT_FALSE(fs::exists(drive / "longer-name.txt"));
  EXPECT_EQ(fs::status(mnt / "C" / "RO.TXT").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(OpenError(mnt / "C" / "RO.TXT", O_WRONLY), EACCES);
  EXPECT_EQ(ReadFile(mnt / "C" / "RO.TXT"), "keep");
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
  int error = errno;
  if (fd >= 0) {
    char buffer[16];
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), -1);
    error = errno;
    ::close(fd);
  }
  EXPECT_EQ(error, EIO) << ReadFile(root / "mount.err");

  sim->SetFaults({});
  EXPECT_EQ(ReadFile(mnt / "C" / "A.TXT"), "answered") << ReadFile(root / "mount.err");
  EXPECT_TRUE(IsMountPoint(mnt));
}

TEST_F(Mounted, UnmountOrCtrlCSaysGoodbyeClosesAndRemovesTheCache) {
  WriteFile(drive / "A.TXT", "cached");
  for (const bool by_ctrl_c : {false, true}) {
    SCOPED_TRACE(by_ctrl_c ? "Ctrl-C" : "fusermount3 -u");
    Mount();
    EXPECT_EQ(ReadFile(mnt / "C" / "A.TXT"), "cached");
    EXPECT_EQ(std::distance(fs::directory_iterator(cache_parent), {}), 1) << "the cache folder";
    sim->ClearRequests();
    if (by_ctrl_c)
      ::kill(pid, SIGINT);
    else
      ASSERT_EQ(Unmount(), 0);
    EXPECT_EQ(Wait(pid, std::chrono::seconds(30)), 0) << ReadFile(root / "mount.err");
    pid = -1;
    EXPECT_FALSE(IsMountPoint(mnt));
    EXPECT_EQ(Functions(), std::vector<int>{filer::fnHangup});
    EXPECT_TRUE(fs::is_empty(cache_parent));
  }
}

}  // namespace
