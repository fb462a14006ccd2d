// The command line: usage errors (exit 2, never reaching the link), the options that are
// accepted, and the help text.
#include <gtest/gtest.h>

#include <sstream>

#include "options.h"
#include "run_cli.h"
#include "string_table.h"

namespace {

// Runs command lines through cli::RunCli with string streams in place of the real ones, and
// through cli::ParseCommandLine alone where only the parsed options matter. Refused lines must
// give status 2, an empty output stream and one exact problem line followed by the short usage.
// Accepted lines are only parsed, so they can name ports and commands without a line being opened.
// The help and version tests run the whole command and expect status 0 with nothing on the error
// stream.
struct UsageCase {
  std::vector<std::string> args;
  std::string problem;  // the first line written to standard error
};

TEST(Usage, WrongLinesEndWithStatusTwoAndTheShortUsage) {
  // A value may follow as the next argument or after an equals sign, and an empty one still counts
  // as given, so --baud "" is quoted back as "". Short letters are reported under their long names
  // (-r as --recursive), but an unknown bundle such as -hv is quoted whole, and its h does not
  // bring up the help.
  const std::vector<UsageCase> cases = {
      {{}, "No command given."},
      {{"frob"}, "Unknown command \"frob\"."},
      {{"--speed", "1", "ping"}, "Unknown option --speed."},
      {{"-v", "ping"}, "Unknown option -v."},
      {{"-hv", "ping"}, "Unknown option -hv."},
      {{"--dev", "/dev/ttyUSB0", "ping"}, "Unknown option --dev."},  // no abbreviations
      {{"--help=yes"}, "Unknown option --help."},
      {{"ping", "--trace"}, "The option --trace needs a value."},
      {{"--port", "5", "ping"}, "The port must be 1, 2, 3 or 4 (COM1 to COM4), not \"5\"."},
      {{"--port", "0", "ping"}, "The port must be 1, 2, 3 or 4 (COM1 to COM4), not \"0\"."},
      {{"--port=1x", "ping"}, "The port must be 1, 2, 3 or 4 (COM1 to COM4), not \"1x\"."},
      {{"--baud", "1234", "ping"},
       "The baud rate must be one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, "
       "not \"1234\"."},
      {{"--baud", "", "ping"},
       "The baud rate must be one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, "
       "not \"\"."},
      {{"--device=", "ping"}, "The device path is empty."},
      {{"ping", "extra"}, "Wrong number of arguments: ping."},
      {{"ls"}, "Wrong number of arguments: ls [-r] DIR."},
      {{"get"}, "Wrong number of arguments: get [-r] [-n] [--retries N] REMOTE... [LOCAL]."},
      {{"put", "x"}, "Wrong number of arguments: put [-r] [-n] [--retries N] LOCAL... DIR."},
      {{"ping", "-r"}, "The option --recursive does not apply to ping."},
      {{"ls", "-n", "C:\\"}, "The option --no-clobber does not apply to ls."},
      {{"rm", "--retries", "1", "C:\\A"}, "The option --retries does not apply to rm."},
      {{"get", "--retries", "10", "A", "B"}, "Invalid retry count \"10\" (0 to 9)."},
      {{"get", "--retries=x", "A", "B"}, "Invalid retry count \"x\" (0 to 9)."},
      {{"rm", "a", "b"}, "Wrong number of arguments: rm PATH."},
      {{"mkdir"}, "Wrong number of arguments: mkdir PATH."},
      {{"rm", ""}, "Empty argument: rm PATH."},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    std::string line;
    // The brackets keep empty arguments visible in a failure message: {"rm", ""} is shown as "[rm]
    // [] ".
    for (const auto& a : c.args) line += "[" + a + "] ";
    EXPECT_EQ(cli::RunCli(c.args, out, err), 2) << line;
    // Comparing the whole stream also catches a second problem line or a missing line break.
    EXPECT_EQ(err.str(), c.problem + "\n" + cli::ShortUsage()) << line;
    EXPECT_EQ(out.str(), "") << line;
  }
}

TEST(Usage, OptionsAreTakenBeforeAndAfterTheCommandUntilDoubleDash) {
  struct Case {
    std::vector<std::string> args;
    int port;
    std::string device;
    // Counts from 0 in the order of the rates the error text lists: 1200 is 0, 115200 is 7, and
    // the default of 5 is 38400.
    uint16_t baud_index;
    std::string command;
    std::vector<std::string> rest;
  };
  // After a double dash "--odd" is a plain argument, while a lone "-" is one even without it.
  const std::vector<Case> cases = {
      {{"ping"}, 1, "", 5, "ping", {}},
      {{"--port=3", "--baud", "115200", "ls", "C:\\"}, 3, "", 7, "ls", {"C:\\"}},
      {{"ls", "C:\\", "--port", "2", "--baud=1200"}, 2, "", 0, "ls", {"C:\\"}},
      {{"--device", "/dev/ttyUSB0", "--port", "4", "ping"}, 4, "/dev/ttyUSB0", 5, "ping", {}},
      {{"get", "--", "--odd", "-"}, 1, "", 5, "get", {"--odd", "-"}},
      {{"put", "-", "C:\\"}, 1, "", 5, "put", {"-", "C:\\"}},
  };
  for (const auto& c : cases) {
    const auto parsed = cli::ParseCommandLine(c.args);
    // Stops at the first refused line, since its options are not worth comparing. front() needs a
    // row with at least one argument.
    ASSERT_EQ(parsed.error, "") << c.args.front();
    EXPECT_EQ(parsed.options.port, c.port);
    EXPECT_EQ(parsed.options.device, c.device);
    EXPECT_EQ(parsed.options.baud_index, c.baud_index);
    EXPECT_EQ(parsed.options.command, c.command);
    EXPECT_EQ(parsed.options.args, c.rest);
  }
  // Bundled letters set both flags, and 0 is the lowest retry count accepted, not a missing value.
  const auto copy = cli::ParseCommandLine({"get", "-rn", "--retries", "0", "C:\\", "."});
  EXPECT_TRUE(copy.options.recursive && copy.options.no_clobber) << copy.error;
  EXPECT_EQ(copy.options.retries, 0);
  EXPECT_EQ(copy.options.args, (std::vector<std::string>{"C:\\", "."}));
}

TEST(Usage, HelpGoesToStandardOutputWithStatusZero) {
  std::ostringstream out, err;
  EXPECT_EQ(cli::RunCli({"--help"}, out, err), 0);
  EXPECT_EQ(out.str(), cli::FullUsage());
  EXPECT_EQ(err.str(), "");

  std::ostringstream out2, err2;
  // Help is answered before arguments are counted: "get" alone is a usage error, yet with --help
  // it ends with 0.
  EXPECT_EQ(cli::RunCli({"get", "--help"}, out2, err2), 0);
  EXPECT_EQ(out2.str(),
            "Usage: parlane-cli [OPTIONS] get [-r] [-n] [--retries N] REMOTE... [LOCAL]\n");
}

TEST(Usage, VersionIsTheAboutBoxsVersionWithStatusZero) {
  const std::string about = filer::LoadStr(2);  // "Version 1.2"
  // rfind from position 0 can match only at the start, so this is a prefix test. It must stop the
  // test on failure, because substr(8) below cuts off those eight characters and throws on a
  // shorter text.
  ASSERT_EQ(about.rfind("Version ", 0), 0u) << about;
  // Alone or beside a command, --version answers and nothing is opened.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"},
        {"--device", "/nonexistent/port", "ping", "--version"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunCli(args, out, err), 0);
    EXPECT_EQ(out.str(), "parlane-cli " + about.substr(8) + "\n");
    EXPECT_EQ(err.str(), "");
  }
}

}  // namespace
