// The shared front-end layer: the window's link settings with their ranges and the port
// map, the run report's counts and exit status, and byte counts.
#include <gtest/gtest.h>

#include "link_settings.h"
#include "quantity_text.h"
#include "run_report.h"

namespace {

// Checks the front-end's text and settings helpers by feeding each a hand-built input and
// comparing the whole result. The tests share only this table of fallback devices, which is
// indexed from zero, so COM1 is entry 0 and COM4 is entry 3.
const std::array<std::string, 4> kDevices = {"/dev/a", "/dev/b", "/dev/c", "/dev/d"};

TEST(LinkSettings, WindowSettingsOutOfRangeFallBackToTheirDefaults) {
  struct Case {
    std::string ini;
    int port;
    uint16_t baud_index;
    int retries;
  };
  // Port is stored from zero but reported from one, so Port=3 gives 4 and Port=4 is already out of
  // range. The highest accepted values are 7 for the baud index and 9 for retries. Each key is
  // judged alone: in the last row Port=x falls back to 1 while the zeros beside it are kept.
  const Case cases[] = {
      {"", 1, 5, 2},
      {"[Settings]\nPort=3\nBaudRate=7\nRetries=9\n", 4, 7, 9},
      {"[Settings]\nPort=4\nBaudRate=8\nRetries=10\n", 1, 5, 2},
      {"[Settings]\nPort=-1\nBaudRate=-1\nRetries=-1\n", 1, 5, 2},
      {"[Settings]\nPort=x\nBaudRate=0\nRetries=0\n", 1, 0, 0},
  };
  for (const Case& c : cases) {
    const frontend::LinkSettings s = frontend::ReadLinkSettings(TIniText(c.ini, "t"), kDevices);
    EXPECT_EQ(s.port, c.port) << c.ini;
    EXPECT_EQ(s.baud_index, c.baud_index) << c.ini;
    EXPECT_EQ(s.retries, c.retries) << c.ini;
  }
  // A [Ports] entry replaces just its own slot; the other three keep the devices passed in.
  const frontend::LinkSettings mapped =
      frontend::ReadLinkSettings(TIniText("[Ports]\nCOM2=/dev/ttyUSB0\n", "t"), kDevices);
  EXPECT_EQ(mapped.devices,
            (std::array<std::string, 4>{"/dev/a", "/dev/ttyUSB0", "/dev/c", "/dev/d"}));
}

TEST(LinkSettings, DeviceOptionOverridesThePortMapForItsPortOnly) {
  cmdline::LinkOptions options;
  // Port 3 selects the third entry, index 2, which is the one the device option replaces.
  options.port = 3;
  options.device = "/dev/pts/9";
  const frontend::LinkSettings s = frontend::LinkSettingsFor(options, 4, "", kDevices);
  EXPECT_EQ(s.devices, (std::array<std::string, 4>{"/dev/a", "/dev/b", "/dev/pts/9", "/dev/d"}));
  EXPECT_EQ(s.PortName(), "COM3");
  EXPECT_EQ(s.retries, 4);
}

TEST(RunReport, StoppedAndLostRunsCountAndEndDifferently) {
  filer::RunSummary done;
  done.copied = 3;
  done.bytes = 4096;
  // 1.25 is exact in binary, so the expected "1.2" depends on the tie rounding to the even digit.
  done.seconds = 1.25;
  filer::RunSummary lost = done;
  lost.failed = 1;
  lost.not_started = 2;
  lost.link_lost = "Timeout";
  // Copied from the lost run, so link_lost must be cleared to leave aborted as the sole reason for
  // the ending.
  filer::RunSummary stopped = lost;
  stopped.aborted = true;
  stopped.link_lost.clear();
  // A lost link's files are failures; a stop's are only not copied.
  EXPECT_EQ(frontend::SummaryLine(done), "3 copied, 0 skipped, 0 failed, 4096 bytes in 1.2 s");
  // 1 failed plus 2 not started makes 3.
  EXPECT_EQ(frontend::SummaryLine(lost), "3 copied, 0 skipped, 3 failed, 4096 bytes in 1.2 s");
  EXPECT_EQ(frontend::SummaryLine(stopped), "3 copied, 0 skipped, 1 failed, 4096 bytes in 1.2 s");
  EXPECT_EQ(frontend::StoppedLine(stopped), "Copy stopped: 2 file(s) not copied");
  EXPECT_EQ(frontend::OutcomeLine(done), frontend::SummaryLine(done));
  EXPECT_EQ(frontend::OutcomeLine(stopped),
            "Copy stopped: 3 copied, 0 skipped, 1 failed, 4096 bytes in 1.2 s");
  // The second argument is the status for a stopped run; the other two endings ignore it.
  EXPECT_EQ(frontend::ExitStatus(done, 130), frontend::kExitSuccess);
  EXPECT_EQ(frontend::ExitStatus(lost, 130), frontend::kExitFailure);
  EXPECT_EQ(frontend::ExitStatus(stopped, 130), 130);
}

TEST(RunReport, AStoppedSyncCountsWhatItDidNotReachAsNotCopied) {
  filer::SyncSummary lost;
  lost.copied = 1;
  lost.deleted = 2;
  lost.failed = 1;
  lost.not_started = 3;
  lost.bytes = 10;
  lost.link_lost = "Timeout";
  filer::SyncSummary stopped = lost;
  stopped.aborted = true;
  stopped.link_lost.clear();
  // 1 failed plus 3 not started gives 4; seconds was never set and prints as 0.0.
  EXPECT_EQ(frontend::OutcomeLine(lost),
            "1 copied, 2 deleted, 0 skipped, 4 failed, 10 bytes in 0.0 s");
  EXPECT_EQ(frontend::OutcomeLine(stopped),
            "Copy stopped: 1 copied, 2 deleted, 0 skipped, 1 failed, 10 bytes in 0.0 s");
  EXPECT_EQ(frontend::ExitStatus(stopped, 130), 130);
}

TEST(QuantityText, ByteCountsTakeTheLargestUnitThatKeepsOneOrMore) {
  // 1048575 is 1023.999 KiB, which would print as "1024.0 KiB", so rounding has to count when the
  // unit is chosen. GiB is the last unit, hence 5000.0. The int64_t operands keep the shifts from
  // overflowing int.
  const std::pair<int64_t, std::string> cases[] = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1048575, "1.0 MiB"},
      {1048576, "1.0 MiB"},
      {int64_t{3} << 30, "3.0 GiB"},
      {int64_t{5000} << 30, "5000.0 GiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(frontend::ByteCountText(bytes), text) << bytes;
}

}  // namespace
