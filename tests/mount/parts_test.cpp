// The mount's parts that need no far end: its command line, the port table read from the
// settings file, the listing cache's lifetime and drops, and DOS times.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "entry_stat.h"
#include "listing_cache.h"
#include "mount_options.h"
#include "overlay.h"

namespace {

namespace fs = std::filesystem;

// One line mixes a value given as the next word (--port 2) with one joined by an equals sign
// (--device=...), so both spellings must parse. The value of -o is collected in a vector.
TEST(MountLine, TakesTheLinkOptionsAndOneMountPoint) {
  const auto parsed =
      mount::ParseMountLine({"--port", "2", "--device=/dev/ttyUSB1", "--baud", "115200", "--trace",
                             "t.log", "-f", "-o", "allow_other", "/mnt/palm"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.port, 2);
  EXPECT_EQ(parsed.options.device, "/dev/ttyUSB1");
  // The parsed rate is an index, not the rate itself: 115200 gives 7, and a line without --baud
  // gives 5.
  EXPECT_EQ(parsed.options.baud_index, 7);
  EXPECT_EQ(parsed.options.trace_file, "t.log");
  EXPECT_TRUE(parsed.options.foreground);
  EXPECT_EQ(parsed.options.fuse_options, std::vector<std::string>{"allow_other"});
  EXPECT_EQ(parsed.options.mountpoint, "/mnt/palm");

  // The bare -- ends the options, so a mount point that begins with a dash is taken as a name and
  // not refused as an unknown option.
  const auto plain = mount::ParseMountLine({"--", "-odd-name"});
  EXPECT_EQ(plain.error, "");
  EXPECT_EQ(plain.options.mountpoint, "-odd-name");
  EXPECT_EQ(plain.options.port, 1);
  EXPECT_EQ(plain.options.baud_index, 5);

  const auto own = mount::ParseMountLine({"--cache-size", "64M", "--names", "upper", "m"});
  EXPECT_EQ(own.error, "");
  // The M suffix counts in units of 2^20, so 64M is 67108864 bytes.
  EXPECT_EQ(own.options.cache_size, 64LL << 20);
  EXPECT_TRUE(own.options.upper_names);
  EXPECT_EQ(plain.options.cache_size, 256LL << 20);
  EXPECT_FALSE(plain.options.upper_names);

  // --help, --version and --pending need no mount point.
  EXPECT_TRUE(mount::ParseMountLine({"--pending"}).options.pending);
  for (const char* alone : {"--help", "--version", "--pending"}) {
    const auto answer = mount::ParseMountLine({alone});
    EXPECT_EQ(answer.error, "") << alone;
    EXPECT_TRUE(answer.options.help || answer.options.version || answer.options.pending) << alone;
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
      {{"--cache-size", "lots", "m"}, "The cache size must be a number of bytes"},
      {{"--names", "mixed", "m"}, "The names must be \"lower\" or \"upper\""},
      {{"--pending", "m"}, "--pending takes no mount point"},
  };
  for (const auto& [args, message] : cases) {
    const auto parsed = mount::ParseMountLine(args);
    // rfind with position 0 matches only at the very start, so this is a prefix test: a message
    // may go on after the expected words, such as with a list of rates, but an empty error fails.
    EXPECT_EQ(parsed.error.rfind(message, 0), 0u) << parsed.error;
  }
}

TEST(ListingCache, KeepsAListingForItsLifetimeAndDropsATree) {
  using Clock = mount::ListingCache::Clock;
  // The times are handed to Store and Find, so the test moves the clock by adding to t0 and never
  // sleeps.
  mount::ListingCache cache(std::chrono::seconds(3));
  const Clock::time_point t0 = Clock::now();
  for (const char* dir : {"C:\\A\\", "C:\\A\\B\\", "C:\\AB\\"}) cache.Store(dir, {}, {t0});
  EXPECT_NE(cache.Find("C:\\A\\", t0 + std::chrono::seconds(2)), nullptr);
  // The lifetime's end is exclusive: at 2 s the listing is found, at exactly 3 s it is not.
  EXPECT_EQ(cache.Find("C:\\A\\", t0 + std::chrono::seconds(3)), nullptr);
  cache.DropTree("C:\\A\\");
  EXPECT_EQ(cache.Find("C:\\A\\", t0), nullptr);
  EXPECT_EQ(cache.Find("C:\\A\\B\\", t0), nullptr);
  EXPECT_NE(cache.Find("C:\\AB\\", t0), nullptr);
}

TEST(ListingCache, AgesFromItsEndByIdleTimeAndLivesLongerTheMoreItCost) {
  using Clock = mount::ListingCache::Clock;
  using std::chrono::seconds;
  mount::ListingCache cache(seconds(3));
  const Clock::time_point end = Clock::now();
  // A listing of 45 entries at 9600 bit/s took 6 s: it ended at end, and lives 3 + 60 s.
  cache.Store("C:\\SLOW\\", {}, {end, seconds(6), seconds(100)});
  struct Case {
    seconds after, busy_since;
    bool kept;
  };
  // The age is the idle time plus a tenth of the busy time, held against 63 s. After 160 s with
  // 110 busy it is 50 + 11 = 61, so the listing is kept; after 170 s it is 60 + 11 = 71, so it is
  // gone. The third case finds the listing again after the second missed it, so Find must leave an
  // expired listing in place.
  for (const Case& c :
       {Case{seconds(62), seconds(0), true}, Case{seconds(63), seconds(0), false},
        // Time on the mount's own requests counts a tenth.
        Case{seconds(160), seconds(110), true}, Case{seconds(170), seconds(110), false}}) {
    // The last argument is a running total of busy time. It stood at 100 s when the listing was
    // stored, and only the growth since then counts.
    EXPECT_EQ(cache.Find("C:\\SLOW\\", end + c.after, seconds(100) + c.busy_since) != nullptr,
              c.kept)
        << c.after.count() << " s after, " << c.busy_since.count() << " s busy";
  }
}

TEST(Overlay, KeepsNamesOfAnyBytesAndTimesToTheNanosecondAndRefusesADamagedFile) {
  mount::Overlay overlay;
  mount::OverlayRecord file;
  // Tab and line end also separate the fields and records of the saved text, and % starts an
  // escape there, so each must be escaped to survive Format and Parse.
  file.name = "tab\there, line\nend and 100% caf\xc3\xa9.txt";
  file.size = 4294967295LL;
  file.date_time = 0x5a2b6c3d;
  file.mtime = timespec{1234567890, 5};
  overlay.Set("c:\\docs\\TAB_THER.TXT", file);
  mount::OverlayRecord dir;
  dir.name = "Long Directory Name";
  dir.is_directory = true;
  overlay.Set("C:\\LONG_DIR", dir);
  std::string error;
  const auto records = mount::Overlay::Parse(overlay.Format(), &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(records.size(), 2u);
  // The record was set under a path partly in lower case and is looked up in upper case: paths are
  // folded, while the name inside the record keeps its case.
  EXPECT_TRUE(records.at("C:\\DOCS\\TAB_THER.TXT") == file);
  EXPECT_TRUE(records.at("C:\\LONG_DIR") == dir);

  // A directory's record goes with it.
  overlay.Set("C:\\LONG_DIR\\INNER.TXT", file);
  overlay.Erase("C:\\LONG_DIR");
  EXPECT_EQ(overlay.Recorded("C:\\LONG_DIR\\INNER.TXT"), nullptr);
  EXPECT_NE(overlay.Recorded("C:\\DOCS\\TAB_THER.TXT"), nullptr);

  const std::string header = "parlane-mount overlay 1\n";
  // Each text has one flaw: another version, a missing name, an unknown kind letter, a negative
  // number, ten digits after the point, a path without a drive, a slash in the name, the name
  // "..", and an escape cut short. One bad record must make the whole result empty.
  for (const std::string& damaged :
       {std::string("parlane-mount overlay 2\n"), header + "F\t1\t2\t-\tC:\\A.TXT\n",
        header + "X\t1\t2\t-\tC:\\A.TXT\ta\n", header + "F\t-1\t2\t-\tC:\\A.TXT\ta\n",
        header + "F\t1\t2\t5.1234567890\tC:\\A.TXT\ta\n", header + "F\t1\t2\t-\tA.TXT\ta\n",
        header + "F\t1\t2\t-\tC:\\A.TXT\ta/b\n", header + "F\t1\t2\t-\tC:\\A.TXT\t..\n",
        header + "F\t1\t2\t-\tC:\\A.TXT\t%4\n"}) {
    std::string why;
    EXPECT_TRUE(mount::Overlay::Parse(damaged, &why).empty()) << damaged;
    EXPECT_NE(why, "") << damaged;
  }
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
    // With -1 mktime itself works out whether summer time applies on that date, so the expected
    // value holds in any time zone.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
  };
  // 31.12.2007 23:59:58
  const uint32_t packed = ((27u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);
  // The year counts from 1980 (27 is 2007) and the seconds are stored halved (29 is 58).
  EXPECT_EQ(mount::DosToUnixTime(packed), local(2007, 12, 31, 23, 59, 58));
  // Zero holds month 0 and day 0, which mktime would carry back to 30 November 1979, so both must
  // be raised to 1 first.
  EXPECT_EQ(mount::DosToUnixTime(0), local(1980, 1, 1, 0, 0, 0));
}

}  // namespace
