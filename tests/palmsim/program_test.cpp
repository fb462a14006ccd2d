// The palmsim program: it announces its link, serves, and on SIGTERM or SIGINT ends with
// status 0 and no link left behind; wrong usage gives status 2; --help names every option.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "string_table.h"
#include "wire.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process and judges it by its output, its exit status and the
// link on disk. Launch hands back the reading ends of two pipes, ReadLine and ReadAll take the
// text under a time limit, and Wait turns the end of the process into one number. The tests read
// first and wait afterwards, because a child stuck on a full pipe would not exit. Each test closes
// the pipe ends itself; the fixture only looks after the directory.
struct Child {
  pid_t pid = -1;
  int out = -1;  // the program's standard output
  int err = -1;
};

// A failed pipe or fork leaves pid at -1. A failed exec shows up later as exit status 127, which
// no test expects.
Child Launch(const std::vector<std::string>& args) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    // argv points into program and copy, so both must live until execv. The copy is there because
    // execv wants writable char pointers and args is const.
    std::vector<char*> argv;
    std::string program = PALMSIM_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The parent has closed its write ends by now; with one still open here, ReadAll would never see
  // the end of the output.
  return {pid, out[0], err[0]};
}

// Reads from fd until a newline or the time runs out.
std::string ReadLine(int fd, int timeout_ms) {
  std::string line;
  char c;
  pollfd p{fd, POLLIN, 0};
  // The limit is for each byte, not for the line. Reading single bytes leaves what follows the
  // newline in the pipe. On a timeout or at the end, the part read so far is returned.
  while (::poll(&p, 1, timeout_ms) > 0 && ::read(fd, &c, 1) == 1) {
    if (c == '\n') break;
    line += c;
  }
  return line;
}

// Reads from fd until its end; a program that keeps it open for 10 s fails the test.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  // One deadline covers the whole text, so a slow trickle of output does not extend it.
  const auto deadline = filer::Deadline::In(std::chrono::seconds(10));
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (filer::PollUntil(&p, 1, deadline) == 0) {
      ADD_FAILURE() << "no end of output within 10 s; so far: " << text;
      return text;
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

int Wait(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 500; ++i) {  // up to 5 s, then it is killed and counts as a failure
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      // A death by signal gives 128 plus its number, for example 143 for SIGTERM, so it cannot
      // pass for status 0 or 2.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::usleep(10'000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) /
           ("palmsim-program-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "drive");
    link = (root / "link").string();
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
  std::string link;
};

TEST_F(Program, ServesUntilASignalAndRemovesItsLink) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    Child run = Launch({"--pty", link, "--drive", "C=" + (root / "drive").string()});
    ASSERT_GT(run.pid, 0);
    const std::string line = ReadLine(run.out, 5000);
    // rfind with position 0 is a starts-with test; the terminal's number after the prefix may be
    // anything.
    ASSERT_EQ(line.rfind("palmsim: serving " + link + " -> /dev/pts/", 0), 0u) << line;
    ASSERT_TRUE(fs::is_symlink(link));
    {
      wire::RawClient client(link);
      EXPECT_EQ(client.Transact(64, 0).function, 64);
    }
    ::kill(run.pid, signal_number);
    EXPECT_EQ(Wait(run.pid), 0) << "signal " << signal_number;
    // is_symlink looks at the link itself. exists would follow it, and a link left dangling would
    // look removed.
    EXPECT_FALSE(fs::is_symlink(link));
    ::close(run.out);
    ::close(run.err);
  }
}

TEST_F(Program, WrongUsageEndsWithStatusTwo) {
  const std::string drive = "C=" + (root / "drive").string();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--drive", drive},  // no line
      {"--pty", link},     // no drive
      {"--pty", link, "--device", "/dev/null", "--drive", drive},
      {"--pty", link, "--drive", "G=" + root.string()},  // letter outside A-F
      {"--pty", link, "--drive", "C=" + (root / "none").string()},
      {"--pty", link, "--drive", drive, "--baud", "fast"},
      {"--pty", link, "--drive", drive, "--drop-reply", "0"},
      {"--pty", link, "--drive", drive, "--seed"},
      {"--pty", link, "--drive", drive, "--bogus"},
  };
  for (const auto& args : cases) {
    Child run = Launch(args);
    // A program that started serving by mistake would keep this pipe open; ReadAll then fails the
    // test instead of hanging.
    const std::string err = ReadAll(run.err);
    EXPECT_EQ(Wait(run.pid), 2) << err;
    EXPECT_NE(err.find("usage: palmsim"), std::string::npos) << err;
    ::close(run.out);
    ::close(run.err);
  }
  EXPECT_FALSE(fs::exists(link));
}

TEST_F(Program, HelpDocumentsEveryOptionAndTheStatusByte) {
  Child run = Launch({"--help"});
  const std::string help = ReadAll(run.out);
  EXPECT_EQ(Wait(run.pid), 0);
  for (const char* option :
       {"--pty", "--device", "--drive", "--baud", "--seed", "--drop-reply", "--corrupt-reply",
        "--garbage", "--silent", "--verbose", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // The leading blank matters: " 2  file not found" does not match a line numbered 12.
  for (const char* status : {" 0  success", " 2  file not found", " 3  path not found",
                             " 5  access denied", "15  invalid drive", "18  no more files"}) {
    EXPECT_NE(help.find(status), std::string::npos) << status;
  }
  ::close(run.out);
  ::close(run.err);
}

TEST_F(Program, VersionIsTheAboutBoxsVersion) {
  Child run = Launch({"--version"});
  // The expected version is whatever follows the first eight characters of string 2, so a change
  // to the start of that string breaks this test.
  EXPECT_EQ(ReadAll(run.out), "palmsim " + filer::LoadStr(2).substr(8) + "\n");
  EXPECT_EQ(Wait(run.pid), 0);
  ::close(run.out);
  ::close(run.err);
}

}  // namespace
