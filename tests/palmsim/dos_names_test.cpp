// DOS name rules: wildcard matching, the 8.3 form of a name, which host names are shown,
// and packed dates.
#include "dos_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Runs tables of names through the pattern matcher, the 8.3 conversion and the host name filter,
// then checks packed dates under a fixed time zone. The tables are independent of each other,
// while the date tests share a fixture that changes the process's TZ and puts it back.
struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(DosNames, WildcardsMatchAsDosDoes) {
  // Both sides compare as blank-padded fields of 8 and 3. FOO?.* takes FOO because the fourth
  // place is blank, but not FOO12.C, whose fifth character meets padding, nor FO.C, whose third is
  // blank where O is wanted.
  const MatchCase cases[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "README", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.TXT", "README.TXT", true},
      {"*.TXT", "README.TX", false},
      {"*.TXT", "README", false},
      {"*.TXT", "..", false},
      {"*.txt", "README.TXT", true},  // case is ignored
      {"FOO?.*", "FOO1.C", true},
      {"FOO?.*", "FOO", true},  // "?" also matches the blank padding
      {"FOO?.*", "FOO12.C", false},
      {"FOO?.*", "FO.C", false},
      {"*", "MAKEFILE", true},
      {"*", "MAKE.BAT", false},   // no extension in the pattern: only names without one
      {"A*B.*", "AXYZ.C", true},  // what follows "*" within a field is ignored
      {"???.?", "ABC.D", true},
      {"???.?", "ABCD.D", false},
      {"README.TXT", "README.TXT", true},
      {"README.TXT", "README.TX", false},
      {"LONGFILENAME.TXT", "LONGFILE.TXT", true},  // the pattern is cut to 8.3 as well
      {"*.*.*", "A.B", false},                     // invalid pattern matches nothing
      {"A/B", "A", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(palmsim::MatchesPattern(c.pattern, c.name), c.matches)
        << c.pattern << " vs " << c.name;
  }
}

TEST(DosNames, ValidPatterns) {
  for (const char* good : {"*.*", "*", "FOO?.*", "A.B", "A.", "$X~1.{}"}) {
    EXPECT_TRUE(palmsim::ValidPattern(good)) << good;
  }
  for (const char* bad : {"", "A.B.C", "A B", "A|B", "A\\B", "A:B", "A/B", "A\x01"}) {
    EXPECT_FALSE(palmsim::ValidPattern(bad)) << bad;
  }
}

TEST(DosNames, NamesTakeTheDos83Form) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  };
  // Names that are too long are cut, but a forbidden character, a second dot or an empty base name
  // refuses the whole name.
  const Case cases[] = {
      {"readme.txt", "README.TXT"},
      {"LONGFILENAME.TEXT", "LONGFILE.TEX"},
      {"ABCDEFGHI", "ABCDEFGH"},
      {"FOO.", "FOO"},
      {"a.b", "A.B"},
      {"$~!#%&-_.{}@", "$~!#%&-_.{}@"},
      {".PROFILE", nullptr},
      {"A.B.C", nullptr},
      {"A?.TXT", nullptr},
      {"*.TXT", nullptr},
      {"MY FILE", nullptr},
      {"A+B", nullptr},
      {"A/B", nullptr},
      {"", nullptr},
      {".", nullptr},
      {"..", nullptr},
  };
  for (const auto& c : cases) {
    std::string out;
    const bool ok = palmsim::NormalizeDosName(c.in, &out);
    EXPECT_EQ(ok, c.out != nullptr) << c.in;
    // The test on c.out keeps a wrongly accepted name, already reported above, from being compared
    // with a null pointer.
    if (ok && c.out) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
}

TEST(DosNames, OnlyHostNamesFitting83AreShown) {
  for (const char* shown : {"README.TXT", "readme.txt", "Mixed.Cas", "A", "12345678.123"}) {
    EXPECT_TRUE(palmsim::FitsDos83(shown)) << shown;
  }
  // Nothing is cut here, unlike in NormalizeDosName: a nine-character base or a trailing dot hides
  // the name instead of being shortened.
  for (const char* hidden :
       {"123456789", "file.text", ".bashrc", "a.b.c", "with space", "trailing.", "x+y"}) {
    EXPECT_FALSE(palmsim::FitsDos83(hidden)) << hidden;
  }
}

class DosDates : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied before setenv below, which may invalidate the pointer getenv returned.
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    // An unset TZ and an empty one mean different things, so had_ decides between restoring and
    // removing it.
    if (had_)
      ::setenv("TZ", saved_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  // Builds the time with timegm, which ignores TZ, so the inputs don't depend on the zone set by
  // the fixture.
  static time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return ::timegm(&t);
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(DosDates, PackedDateAndTime) {
  // 4 July 1996 12:34:57: date 16 << 9 | 7 << 5 | 4, time 12 << 11 | 34 << 5 | 28.
  EXPECT_EQ(palmsim::DosDateTime(Utc(1996, 7, 4, 12, 34, 57)), 0x20E4645Cu);
  EXPECT_EQ(palmsim::DosDateTime(Utc(1980, 1, 1, 0, 0, 0)), 0x00210000u);
  // Year 46, month 12 and day 21 give 0x5D95 in the high half; 23:59 and 58 / 2 = 29 give 0xBF7D
  // in the low half.
  EXPECT_EQ(palmsim::DosDateTime(Utc(2026, 12, 21, 23, 59, 58)), 0x5D95BF7Du);
}

TEST_F(DosDates, TimesOutsideTheDosRangeAreClamped) {
  EXPECT_EQ(palmsim::DosDateTime(0), 0x00210000u);  // 1970 gives 1 January 1980
  // One second before the earliest date that can be packed.
  EXPECT_EQ(palmsim::DosDateTime(Utc(1979, 12, 31, 23, 59, 59)), 0x00210000u);
  // The year has seven bits, so the last one is 1980 + 127 = 2107; 2200 would need 220.
  EXPECT_EQ(palmsim::DosDateTime(Utc(2200, 1, 1, 0, 0, 0)), 0xFF9FBF7Du);  // 31.12.2107 23:59:58
}

}  // namespace
