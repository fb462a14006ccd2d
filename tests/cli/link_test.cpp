// ping and the options every command shares: port and device mapping, speed, the
// messages of a missing device and a silent far end, and the trace file.
#include "cli_far_end.h"
#include "trace.h"

namespace {

using test::CliFarEnd;
using test::CliRun;
namespace fs = std::filesystem;

TEST_F(CliFarEnd, PingConnectsAndHangsUp) {
  auto run = Run({"ping"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Connected on COM1 at 38400 bit/s.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Functions(), (std::vector<int>{64, 65}));
}

TEST_F(CliFarEnd, DeviceIsGivenToTheChosenPortAndTheSpeedIsUsed) {
  auto run = Run({"--port", "3", "--baud", "115200", "ping"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Connected on COM3 at 115200 bit/s.\n");
}

// --port N opens the device the settings file's [Ports] table names for it, as the window
// does; --device still overrides it.
TEST_F(CliFarEnd, PortNumbersUseTheSettingsFilesPortTable) {
  const std::string missing = (root / "no-such-device").string();
  cli::CliEnvironment env;
  env.settings_file = (root / "Parlane.ini").string();
  env.default_devices = {missing + "1", missing + "2", missing + "3", missing + "4"};
  test::WriteFile(env.settings_file,
                  "[Ports]\nCOM1=" + missing + "\nCOM3=" + link + " ; the far end\n");
  const CliRun third = RunRaw({"--port", "3", "ping"}, env);
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(third.out, "Connected on COM3 at 38400 bit/s.\n");
  const CliRun first = RunRaw({"ping"}, env);
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.err, "Cannot connect to COM1.\n" + missing + ": No such file or directory.\n");
  const CliRun overridden = RunRaw({"--device", link, "ping"}, env);
  EXPECT_EQ(overridden.status, 0) << overridden.err;
}

// A settings file that is there but cannot be read is named in a warning; the command
// runs on with the defaults.
TEST_F(CliFarEnd, AnUnreadableSettingsFileIsNamedInAWarning) {
  cli::CliEnvironment env;
  env.settings_file = (root / "Parlane.ini").string();
  fs::create_directories(env.settings_file);
  const CliRun run = RunRaw({"--device", link, "ping"}, env);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "Warning: The settings file " + env.settings_file +
                         " is a directory: its settings are not used.\n");
}

TEST_F(CliFarEnd, MissingDeviceIsReportedUnderItsPortName) {
  const std::string missing = (root / "no-such-device").string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--device", missing, "ping"}, "Cannot connect to COM1.\n"},
      {{"--port", "2", "--device", missing, "ls", "C:\\"}, "Cannot connect to COM2.\n"},
      {{"--device", missing, "--port=4", "mkdir", "C:\\X"}, "Cannot connect to COM4.\n"},
  };
  const std::string reason = missing + ": No such file or directory.\n";
  for (const auto& c : cases) {
    auto run = RunRaw(c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.err, c.err + reason);
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(CliFarEnd, SilentFarEndEndsInTheTransactionTimeOut) {
  palmsim::Options options;
  options.faults.silent = true;
  StartFarEnd(options);
  for (const char* command : {"ping", "rm"}) {
    std::vector<std::string> args = {command};
    if (args[0] == "rm") args.push_back("C:\\X");
    auto run = Run(args);
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(run.err, "Timeout occurred! [GetPacket].\n") << command;
    EXPECT_EQ(run.out, "") << command;
  }
}

TEST_F(CliFarEnd, TraceFileRecordsTheExchangeAndIsClosedAfterwards) {
  const fs::path trace = root / "trace.out";
  auto run = Run({"--trace", trace.string(), "ping"});
  EXPECT_EQ(run.status, 0) << run.err;

  const std::string text = test::ReadFile(trace);
  EXPECT_EQ(text.rfind("Starting debug...\r\n", 0), 0u) << text.substr(0, 40);
  EXPECT_NE(text.find("s22 s22 s22 s16 s2 s1 s64 s0 s1 s2 s16 s3 s16 s191 Sent Packet:\r\n"
                      "Function: 64, Size: 0, Count: 0\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("Sent Packet:\r\nFunction: 65, Size: 0, Count: 0\r\n"), std::string::npos);
  // Closed after the goodbye's last line: all of it is written out.
  EXPECT_TRUE(text.ends_with("Attempts: 0\r\n")) << text.substr(text.size() - 40);

  // A failed command still closes its trace; one that cannot be created is an error.
  const fs::path failed = root / "failed.out";
  auto missing = RunRaw({"--device", (root / "none").string(), "--trace", failed.string(), "ping"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(test::ReadFile(failed).rfind("Starting debug...\r\n", 0), 0u);

  const std::string bad = (root / "no-dir" / "t.out").string();
  auto refused = Run({"--trace", bad, "ping"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "Cannot create trace file " + bad + ": No such file or directory.\n");
  // Only the first ping reached the far end.
  EXPECT_EQ(Functions(), (std::vector<int>{64, 65}));
}

}  // namespace
