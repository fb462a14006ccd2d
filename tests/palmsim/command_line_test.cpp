// The palmsim command line read in-process: what a well-formed line sets, and the one-line
// reason given for each kind of wrong line.
#include "command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Passes argument lists straight to ParseCommandLine, with no process started, and checks either
// the fields it fills in or the exact error text it gives back. The accepted line mixes both ways
// of writing a value.
TEST(CommandLine, OptionsTakeTheirValueAfterASpaceOrAnEqualsSign) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  palmsim::CommandLine line;
  std::string error;
  ASSERT_TRUE(palmsim::ParseCommandLine({"--pty=LINK", "--drive", "d=" + dir, "--baud=9600",
                                         "--seed", "0", "--garbage", "7", "--verbose"},
                                        &line, &error))
      << error;
  EXPECT_EQ(line.pty_link, "LINK");
  // The drive letter was given as a lower-case d and is stored under its capital. The value is cut
  // at the first equals sign after --drive, leaving the directory as it was.
  EXPECT_EQ(line.options.drives.at('D'), dir);
  EXPECT_EQ(line.options.baud, 9600u);
  // Zero is a valid seed, whereas --drop-reply refuses it in the test below.
  EXPECT_EQ(line.options.faults.seed, 0u);
  EXPECT_EQ(line.options.faults.garbage_one_in, 7u);
  EXPECT_TRUE(line.options.log_requests);
  EXPECT_FALSE(line.help);
}

TEST(CommandLine, WrongLinesNameWhatIsWrong) {
  const std::string drive = "C=" + std::filesystem::temp_directory_path().string();
  // Apart from the one mistake each line is complete, so that no other reason can be reported
  // first. Options can't be shortened (--pt), and a switch given a value (--silent=1) is reported
  // whole as unknown.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--pty", "L", "--drive", drive, "--seed"}, "--seed needs a value"},
      {{"--pty", "L", "--drive", drive, "--bogus"}, "unknown option: --bogus"},
      {{"--pt", "L", "--drive", drive}, "unknown option: --pt"},
      {{"--pty", "L", "--drive", drive, "extra"}, "unknown option: extra"},
      {{"--pty", "L", "--drive", drive, "--silent=1"}, "unknown option: --silent=1"},
      {{"--pty", "L", "--drive", drive, "--", "x"}, "unknown option: --"},
      {{"--pty", "L", "--drive", drive, "--baud=fast"}, "--baud: not a positive number: fast"},
      {{"--pty", "L", "--drive", drive, "--drop-reply", "0"},
       "--drop-reply: not a positive number: 0"},
      {{"--pty", "L", "--drive", "G=/"}, "--drive takes X=DIR with X from A to F: G=/"},
      {{"--pty", "L", "--drive", drive, "--drive", drive}, "drive C given twice"},
      {{"--drive", drive}, "give exactly one of --pty LINK and --device PATH"},
      {{"--pty", "L"}, "give at least one --drive X=DIR"},
  };
  for (const auto& [args, reason] : cases) {
    palmsim::CommandLine line;
    std::string error;
    EXPECT_FALSE(palmsim::ParseCommandLine(args, &line, &error)) << reason;
    // Compares the full text, so rewording a message in the parser means changing it here too.
    EXPECT_EQ(error, reason);
  }
}

}  // namespace
