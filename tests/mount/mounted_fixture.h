// The parlane-mount program on a real FUSE mount for a test: the far end over a
// pseudo-terminal, the program started in the foreground on a fresh mount point and
// unmounted at the end; skipped where FUSE cannot mount here.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "far_end_drive.h"
#include "frame.h"

namespace mounted {

namespace fs = std::filesystem;
using testsupport::ReadFile;

// Where FUSE cannot mount, the reason; empty where it can.
inline std::string WhyFuseCannotMount() {
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
  ::close(fd);
  if (std::system("command -v fusermount3 >/dev/null 2>&1") != 0)
    return "fusermount3 is not installed (Debian package fuse3)";
  return {};
}

// Runs program with args, standard error into err_file when given, the state folder under
// state_home when given; returns its pid.
inline pid_t Start(const std::vector<std::string>& words, const std::string& err_file,
                   const std::string& state_home) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!err_file.empty()) {
      const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
    }
    if (!state_home.empty()) ::setenv("XDG_STATE_HOME", state_home.c_str(), 1);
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
inline int Wait(pid_t pid, std::chrono::seconds deadline) {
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

inline bool IsMountPoint(const fs::path& dir) {
  struct stat inside {
  }, above{};
  return ::stat(dir.c_str(), &inside) == 0 && ::stat(dir.parent_path().c_str(), &above) == 0 &&
         inside.st_dev != above.st_dev;
}

// errno of open(path, flags), or 0 when it opened.
inline int OpenError(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

inline std::set<std::string> Names(const fs::path& dir) {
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
    state_home = root / "state";
    fs::create_directories(mnt);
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
  // With paced_baud, the far end answers as a cable at that speed would.
  void Mount(uint32_t paced_baud = 0) {
    palmsim::Options options;
    options.baud = paced_baud;
    Mount(options, {});
  }
  // The far end with these options, the program with these options besides its own.
  void Mount(palmsim::Options options, const std::vector<std::string>& arguments) {
    RestartFarEnd(options);
    std::vector<std::string> words = {PARLANE_MOUNT_PROGRAM, "--device", link, "-f"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back(mnt.string());
    pid = Start(words, (root / "mount.err").string(), state_home.string());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!IsMountPoint(mnt)) {
      int status = 0;
      ASSERT_NE(::waitpid(pid, &status, WNOHANG), pid)
          << "parlane-mount ended: " << ReadFile(root / "mount.err");
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "no mount within 30 s";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The kernel answers "busy" while the mount still owes the reply to a file's release
  // (a program's close goes to the mount after close() returns): a loaded machine can
  // make that last past the test's own close, so a busy unmount is tried again.
  int Unmount() {
    int status = -1;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);;) {
      status = Wait(Start({"fusermount3", "-u", mnt.string()}, {}, {}), std::chrono::seconds(30));
      if (status == 0 || !IsMountPoint(mnt) || std::chrono::steady_clock::now() >= until)
        return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // The copies of the device's files.
  fs::path Copies() const {
    std::string device;
    for (char c : link) device += c == '/' ? std::string("%2F") : std::string(1, c);
    return state_home / "parlane" / "mount" / device / "files";
  }

  fs::path mnt, state_home;
  pid_t pid = -1;
};

}  // namespace mounted
