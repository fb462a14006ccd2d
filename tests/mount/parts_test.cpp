// The mount's parts that need no far end: its command line, the port table read from the
// settings file, the listing cache's lifetime and drops, and DOS times.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "entry_stat.h"
#include "listing_cache.h"
#include "mount_options.h"

namespace {

namespace fs = std::filesystem;

TEST(MountLine, TakesTheLinkOptionsAndOneMountPoint) {
  const auto parsed =
      mount::ParseMountLine({"--port", "2", "--device=/dev/ttyUSB1", "--baud", "115200", "--trace",
                             "t.log", "-f", "-o", "allow_other", "/mnt/palm"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.port, 2);
  EXPECT_EQ(parsed.options.device, "/dev/ttyUSB1");
  EXPECT_EQ(parsed.options.baud_index, 7);
  EXPECT_EQ(parsed.options.trace_file, "t.log");
  EXPECT_TRUE(parsed.options.foreground);
  EXPECT_EQ(parsed.options.fuse_options, std::vector<std::string>{"allow_other"});
  EXPECT_EQ(parsed.options.mountpoint, "/mnt/palm");

  const auto plain = mount::ParseMountLine({"--", "-odd-name"});
  EXPECT_EQ(plain.error, "");
  EXPECT_EQ(plain.options.mountpoint, "-odd-name");
  EXPECT_EQ(plain.options.port, 1);
  EXPECT_EQ(plain.options.baud_index, 5);

  // --help and --version need no mount point.
  for (const char* alone : {"--help", "--version"}) {
    const auto answer = mount::ParseMountLine({alone});
    EXPECT_EQ(answer.error, "") << alone;
    EXPECT_TRUE(answer.options.help || answer.options.version) << alone;
  }
}

TEST(MountLine, RefusesWhatIsWrongWithAMessage) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "No mount point given"},
      {{"a", "b"}, "More than one mount point given"},
      {{"--port", "5", "m"}, "The port must be 1, 2, 3 or 4 (COM1 to COM4), not \"5\""},
      {{"--baud", "300", "m"}, "The baud rate must be one of"},
      {{"--device"}, "The option --device needs a value"},
      {{"--colour", "m"}, "Unknown option --colour"},
  };
  for (const auto& [args, message] : cases) {
    const auto parsed = mount::ParseMountLine(args);
    EXPECT_EQ(parsed.error.rfind(message, 0), 0u) << parsed.error;
  }
}

TEST(ListingCache, KeepsAListingForItsLifetimeAndDropsATree) {
  using Clock = mount::ListingCache::Clock;
  mount::ListingCache cache(std::chrono::seconds(3));
  const Clock::time_point t0 = Clock::now();
  for (const char* dir : {"C:\\A\\", "C:\\A\\B\\", "C:\\AB\\"}) cache.Store(dir, {}, t0);
  EXPECT_NE(cache.Find("C:\\A\\", t0 + std::chrono::seconds(2)), nullptr);
  EXPECT_EQ(cache.Find("C:\\A\\", t0 + std::chrono::seconds(3)), nullptr);
  cache.DropTree("C:\\A\\");
  EXPECT_EQ(cache.Find("C:\\A\\", t0), nullptr);
  EXPECT_EQ(cache.Find("C:\\A\\B\\", t0), nullptr);
  EXPECT_NE(cache.Find("C:\\AB\\", t0), nullptr);
}

TEST(DosTime, ReadsAsLocalTimeAndAnEmptyDateAsTheFirstDayOf1980) {
  const auto local = [](int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
  };
  // 31.12.2007 23:59:58
  const uint32_t packed = ((27u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);
  EXPECT_EQ(mount::DosToUnixTime(packed), local(2007, 12, 31, 23, 59, 58));
  EXPECT_EQ(mount::DosToUnixTime(0), local(1980, 1, 1, 0, 0, 0));
}

}  // namespace
