// get and put against the far end: byte-identical round trips, where the local file goes,
// the failure messages, remote names that would leave the local directory, Ctrl-C, a
// file-size limit and the progress bar.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

#include "cli_far_end.h"
#include "file_size_limit.h"

extern char** environ;

namespace {

using test::CliFarEnd;
using test::CliRun;
namespace fs = std::filesystem;

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the parlane-cli program with dir as its working directory and without a settings
// file of the user's; returns its exit status, -1 when it did not run to an end.
int RunProgramIn(const fs::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), PARLANE_CLI_PROGRAM);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string config = "XDG_CONFIG_HOME=" + (dir / ".config").string();
  std::vector<char*> envp = {config.data()};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) envp.push_back(*e);
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // A program still running after a minute has stalled: it is ended and the run fails.
  int status = 0;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;) {
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << args[1] << " still running after 60 s";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (pid < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(CliFarEnd, PutThenGetGivesTheSameBytes) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty.bin", ""},
      {"one.bin", "x"},
      {"b2047.bin", test::RandomBytes(2047, 1)},
      {"b2048.bin", test::RandomBytes(2048, 2)},
      {"b2049.bin", test::RandomBytes(2049, 3)},
      {"b70000.bin", test::RandomBytes(70000, 4)},
      {"escapes.bin", std::string(5000, '\x10')},
  };
  fs::create_directories(local / "src");
  fs::create_directories(local / "back");
  for (const auto& c : cases) {
    test::WriteFile(local / "src" / c.name, c.bytes);
    auto put = Run({"put", (local / "src" / c.name).string(), "C:\\"});
    EXPECT_EQ(put.status, 0) << c.name << put.err;
    EXPECT_EQ(put.out + put.err, "") << c.name;

    std::string dos = c.name;
    std::transform(dos.begin(), dos.end(), dos.begin(), ::toupper);
    EXPECT_EQ(test::ReadFile(drive / dos), c.bytes) << c.name;

    // An existing directory receives the file under its remote base name.
    auto get = Run({"get", "C:\\" + dos, (local / "back").string()});
    EXPECT_EQ(get.status, 0) << c.name << get.err;
    EXPECT_EQ(get.out + get.err, "") << c.name;
    EXPECT_EQ(test::ReadFile(local / "back" / dos), c.bytes) << c.name;
  }
}

TEST_F(CliFarEnd, GetWritesToTheCurrentDirectoryOrTheGivenFile) {
  fs::create_directories(drive / "data");
  test::WriteFile(drive / "data" / "memo.txt", "memo");
  fs::create_directories(local / "sub");

  // A single file keeps the palmtop's date, as a batch copy does (an even second: DOS
  // keeps two-second steps).
  const time_t palmtop_time = 1600000000;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {palmtop_time, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (drive / "data" / "memo.txt").c_str(), times, 0), 0);

  auto named = Run({"get", "C:\\DATA\\MEMO.TXT", (local / "copy.txt").string()});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(test::ReadFile(local / "copy.txt"), "memo");
  struct stat st;
  ASSERT_EQ(::stat((local / "copy.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, palmtop_time);

  auto slash = Run({"get", "C:\\DATA\\MEMO.TXT", (local / "sub").string() + "/"});
  EXPECT_EQ(slash.status, 0) << slash.err;
  EXPECT_EQ(test::ReadFile(local / "sub" / "MEMO.TXT"), "memo");

  // Without LOCAL the file lands in the working directory: the program's own, in a
  // process of its own, since a test never moves its own working directory.
  EXPECT_EQ(RunProgramIn(local, {"--device", link, "get", "C:\\DATA\\MEMO.TXT"}), 0);
  EXPECT_EQ(test::ReadFile(local / "MEMO.TXT"), "memo");
}

TEST_F(CliFarEnd, GetOfOneFileKeepsThePalmtopsDate) {
  test::WriteFile(drive / "memo.txt", "memo");
  const time_t palmtop_time = 1600000000;  // an even second: DOS keeps two-second steps
  struct timespec times[2] = {{0, UTIME_OMIT}, {palmtop_time, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (drive / "memo.txt").c_str(), times, 0), 0);
  auto run = Run({"get", "C:\\MEMO.TXT", (local / "memo.txt").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat st;
  ASSERT_EQ(::stat((local / "memo.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, palmtop_time);
}

TEST_F(CliFarEnd, FailedTransfersNameTheirCauseAndKeepEarlierFiles) {
  test::WriteFile(drive / "readme.txt", "hello");
  test::WriteFile(drive / "notes.txt", "notes");
  fs::create_directories(drive / "data");
  fs::create_directories(local / "adir");
  test::WriteFile(local / "keep.txt", "earlier");
  const std::string keep = (local / "keep.txt").string();
  ASSERT_EQ(::mkfifo((local / "pipe").c_str(), 0644), 0);
  const std::string pipe = (local / "pipe").string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
    bool reaches_far_end;
  };
  // The far end answers an open of a missing file like any other, so get looks the file
  // up first: a missing one must not replace keep.txt with an empty file and succeed.
  const std::vector<Case> cases = {
      {{"get", "C:\\NOPE.TXT", keep},
       "Couldn't copy file: C:\\NOPE.TXT is not on the palmtop.\n",
       true},
      {{"get", "C:\\DATA", keep}, "Couldn't copy file: C:\\DATA is a directory.\n", true},
      {{"get", "C:\\*.TXT", keep},
       "Couldn't copy files: " + keep + " is not a local directory.\n",
       false},
      {{"get", "C:\\README.TXT", (local / "no-dir" / "x").string()},
       "Couldn't copy file: the local file cannot be created.\n",
       true},
      // A destination that is no plain file is never replaced (as by a rename).
      {{"get", "C:\\README.TXT", pipe},
       "Couldn't copy file: Cannot receive into " + pipe +
           ": it is a named pipe, not a regular file; it was left "
           "as it is.\n",
       true},
      {{"put", (local / "absent.txt").string(), "C:\\"},
       "Couldn't copy " + (local / "absent.txt").string() +
           ": it cannot be opened (No such file or directory).\n",
       false},
      {{"put", (local / "adir").string(), "C:\\"},
       "Couldn't copy " + (local / "adir").string() + ": it is a directory.\n",
       false},
      {{"put", pipe, "C:\\"}, "Couldn't copy " + pipe + ": it is not a regular file.\n", false},
      // A file that could not be created takes no block: its reply says 0 bytes kept.
      {{"put", keep, "C:\\NODIR"},
       "Couldn't copy file: the palmtop did not take a block; no incomplete file is left on the "
       "palmtop.\n",
       true},
  };
  for (const auto& c : cases) {
    sim->ClearRequests();
    auto run = Run(c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(!Functions().empty(), c.reaches_far_end) << c.err;
  }
  EXPECT_EQ(test::ReadFile(local / "keep.txt"), "earlier");
  EXPECT_EQ(Entries(local), (std::vector<std::string>{"adir", "keep.txt", "pipe"}));
  EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
  EXPECT_EQ(Entries(drive), (std::vector<std::string>{"data", "notes.txt", "readme.txt"}));
}

TEST_F(CliFarEnd, RemoteNamesThatWouldLeaveTheLocalDirectoryAreRefusedBeforeSending) {
  struct Case {
    std::string remote;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"C:\\DATA\\..", "\"..\" is not a file name"},
      {"C:\\DATA\\.", "\".\" is not a file name"},
      {"..", "\"..\" is not a file name"},
      {"C:\\DATA\\", "it names no file"},
      {"C:\\x/../../etc/passwd", "\"x/../../etc/passwd\" holds a slash"},
      {"C:\\/tmp", "\"/tmp\" holds a slash"},
  };
  for (const auto& c : cases) {
    for (bool with_local : {false, true}) {
      std::vector<std::string> args = {"get", c.remote};
      if (with_local) args.push_back(local.string());
      auto run = Run(args);
      EXPECT_EQ(run.status, 1) << c.remote;
      EXPECT_EQ(run.err, "Refusing the remote name \"" + c.remote + "\": " + c.why + ".\n");
    }
  }
  EXPECT_TRUE(Functions().empty());
  EXPECT_TRUE(Entries(local).empty());

  // A local name with a backslash would name another remote directory.
  test::WriteFile(local / "a\\b.txt", "x");
  const std::string odd = (local / "a\\b.txt").string();
  auto put = Run({"put", odd, "C:\\"});
  EXPECT_EQ(put.status, 1);
  EXPECT_EQ(put.err, "Refusing to send \"" + odd + "\": its name holds a backslash.\n");
  EXPECT_TRUE(Functions().empty());
}

class PacedTransfer : public CliFarEnd {
 protected:
  void SetUp() override {
    CliFarEnd::SetUp();
    // Paced as a real cable, a block takes a noticeable time, so that Ctrl-C lands in
    // the middle of the transfer.
    palmsim::Options options;
    options.baud = 115200;
    StartFarEnd(options);
  }

  // Runs args and sends this process SIGINT once the far end has seen the first request
  // with block_function.
  CliRun RunAndInterrupt(const std::vector<std::string>& args, int block_function) {
    return RunAndAct(args, block_function, [] { ::kill(::getpid(), SIGINT); });
  }

  // Runs args and calls act once the far end has seen the first request with function.
  CliRun RunAndAct(const std::vector<std::string>& args, int function,
                   const std::function<void()>& act) {
    std::atomic<bool> finished{false};
    std::thread interrupter([&] {
      while (!finished) {
        const auto codes = Functions();
        if (std::find(codes.begin(), codes.end(), function) != codes.end()) {
          act();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    auto run = Run(args);
    finished = true;
    interrupter.join();
    return run;
  }
};

TEST_F(PacedTransfer, CtrlCStopsAGetAndLeavesNoPartialFile) {
  const std::string bytes = test::RandomBytes(40 * 2048, 7);
  test::WriteFile(drive / "big.bin", bytes);
  test::WriteFile(local / "BIG.BIN", "earlier");
  sim->ClearRequests();

  auto run = RunAndInterrupt({"get", "C:\\BIG.BIN", local.string()}, 12);
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_EQ(run.err, "Couldn't copy file: the transfer was stopped.\n");
  EXPECT_EQ(test::ReadFile(local / "BIG.BIN"), "earlier");
  EXPECT_EQ(Entries(local), (std::vector<std::string>{"BIG.BIN"}));
  const auto codes = Functions();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), 1) << "the palmtop's file is closed";
  EXPECT_LT(std::count(codes.begin(), codes.end(), 12), 40);
  EXPECT_EQ(codes.back(), 65);
}

TEST_F(PacedTransfer, CtrlCStopsAPut) {
  test::WriteFile(local / "big.bin", test::RandomBytes(40 * 2048, 8));
  sim->ClearRequests();

  auto run = RunAndInterrupt({"put", (local / "big.bin").string(), "C:\\"}, 21);
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_EQ(run.err,
            "Couldn't copy file: the transfer was stopped; no incomplete file is left on the "
            "palmtop.\n");
  const auto codes = Functions();
  EXPECT_LT(std::count(codes.begin(), codes.end(), 21), 40);
  // The truncated file is closed, seen changed in a listing and deleted before the goodbye.
  const auto close = std::find(codes.begin(), codes.end(), 1);
  ASSERT_NE(close, codes.end());
  ASSERT_NE(close + 1, codes.end());
  EXPECT_EQ(*(close + 1), 18);
  EXPECT_NE(std::find(close, codes.end(), 4), codes.end());
  EXPECT_EQ(codes.back(), 65);
  EXPECT_FALSE(fs::exists(drive / "big.bin") || fs::exists(drive / "BIG.BIN"));
}

TEST_F(PacedTransfer, CtrlCStopsABatchPutAndRemovesTheCutShortFile) {
  test::WriteFile(local / "one.bin", test::RandomBytes(40 * 2048, 15));
  test::WriteFile(local / "two.bin", "two");
  sim->ClearRequests();

  auto run = RunAndInterrupt(
      {"put", (local / "one.bin").string(), (local / "two.bin").string(), "C:\\"}, 21);
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_EQ(run.err, "Copy stopped: 2 file(s) not copied.\n");
  EXPECT_EQ(Entries(drive), std::vector<std::string>{}) << "the cut-short ONE.BIN was left";
  EXPECT_EQ(Functions().back(), 65);
}

TEST_F(PacedTransfer, GetThatEndsShortOfTheListedSizeFails) {
  test::WriteFile(drive / "big.bin", test::RandomBytes(40 * 2048, 12));
  // The file shrinks on the palmtop while it is read: its blocks end early, which looks
  // like the end of the file to the transfer.
  auto run = RunAndAct({"get", "C:\\BIG.BIN", local.string()}, 12,
                       [&] { fs::resize_file(drive / "big.bin", 3000); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("Couldn't copy file: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" of 81920 bytes arrived.\n"), std::string::npos) << run.err;
}

TEST_F(CliFarEnd, PutIntoAFullDirectoryCostsNoMoreThanIntoAnEmptyOne) {
  test::WriteFile(local / "memo.txt", test::RandomBytes(1000, 13));
  test::WriteFile(local / "long name.txt", test::RandomBytes(1000, 14));
  auto exchanges = [&](const std::string& file) {
    sim->ClearRequests();
    auto run = Run({"put", (local / file).string(), "C:\\DIR"});
    EXPECT_EQ(run.status, 0) << run.err;
    return Functions().size();
  };
  fs::create_directories(drive / "dir");
  const size_t empty = exchanges("memo.txt") + exchanges("long name.txt");
  fs::remove_all(drive / "dir");
  fs::create_directories(drive / "dir");
  for (int n = 0; n < 500; ++n) test::WriteFile(drive / "dir" / ("F" + std::to_string(n)), "");
  const size_t full = exchanges("memo.txt") + exchanges("long name.txt");
  EXPECT_LE(full, empty + 2) << "a put into 500 entries read them";
  EXPECT_EQ(test::ReadFile(drive / "dir" / "MEMO.TXT").size(), 1000u);
  EXPECT_EQ(test::ReadFile(drive / "dir" / "LONG_NAM.TXT").size(), 1000u);
}

TEST_F(CliFarEnd, PutOfAFileTooLargeForThePalmtopIsRefusedBeforeConnecting) {
  test::WriteFile(local / "huge.bin", "");
  fs::resize_file(local / "huge.bin", (uint64_t{4} << 30) + 100);  // sparse
  auto run = Run({"put", (local / "huge.bin").string(), "C:\\"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Couldn't copy huge.bin: the local file is larger than the palmtop can hold "
            "(4294967295 bytes).\n");
  EXPECT_TRUE(sim->Requests().empty());
  EXPECT_TRUE(Entries(drive).empty());
}

TEST_F(CliFarEnd, FileSizeLimitFailsTheGetWithItsCause) {
  test::WriteFile(drive / "big.bin", test::RandomBytes(5 * 2048, 9));
  CliRun run;
  {
    const testsupport::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.set());
    run = Run({"get", "C:\\BIG.BIN", local.string()});
  }

  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("File too large.\n"), std::string::npos) << run.err;
  EXPECT_TRUE(Entries(local).empty());
}

TEST_F(CliFarEnd, ProgressBarIsDrawnOnlyWhenAsked) {
  test::WriteFile(drive / "ten.bin", test::RandomBytes(10000, 10));
  test::WriteFile(local / "up.bin", test::RandomBytes(5000, 11));
  cli::CliEnvironment terminal;
  terminal.progress_bar = true;

  auto get = Run({"get", "C:\\TEN.BIN", local.string()}, terminal);
  auto put = Run({"put", (local / "up.bin").string(), "C:\\"}, terminal);
  for (const auto& [run, total] : {std::pair{get, std::string("10000")}, {put, "5000"}}) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.front(), '\r');
    const std::string last = run.err.substr(run.err.rfind('\r') + 1);
    EXPECT_NE(last.find("100%  " + total + "/" + total + " bytes"), std::string::npos) << last;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_EQ(run.err.back(), '\n');
  }
}

}  // namespace
