// Packed DOS dates and times and the local moments they stand for.
#include "dos_date.h"

#include <gtest/gtest.h>

namespace {

// No field is checked or masked, so month 13 or hour 24 still fits its bits and gives the values
// that must be refused below. Seconds are halved: 58 is stored as 29.
uint32_t Pack(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day) << 16 |
         static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
}

TEST(DosTime, RoundTripsInTwoSecondSteps) {
  for (uint32_t packed : {Pack(1980, 1, 1, 0, 0, 0), Pack(1996, 7, 4, 13, 45, 58),
                          Pack(2026, 12, 22, 23, 59, 58), Pack(2107, 12, 31, 23, 59, 58)}) {
    const auto moment = filer::DosDateTimeToUnix(packed);
    ASSERT_TRUE(moment.has_value()) << packed;
    EXPECT_EQ(filer::UnixToDosDateTime(*moment), packed);
    // The packed seconds are even, so one more stays in the same two-second step: 59 / 2 is 29, as
    // is 58 / 2.
    EXPECT_EQ(filer::UnixToDosDateTime(*moment + 1), packed) << "an odd second rounds down";
  }
}

TEST(DosTime, FieldsThatHoldNoDateGiveNothing) {
  // Zero holds month 0 and day 0, neither of which exists.
  for (uint32_t packed :
       {0u, Pack(1996, 0, 4, 0, 0, 0), Pack(1996, 13, 4, 0, 0, 0), Pack(1996, 7, 0, 0, 0, 0),
        Pack(1996, 7, 4, 24, 0, 0), Pack(1996, 7, 4, 0, 60, 0)})
    EXPECT_FALSE(filer::DosDateTimeToUnix(packed).has_value()) << packed;
  EXPECT_EQ(filer::UnixToDosDateTime(0), Pack(1980, 1, 1, 0, 0, 0)) << "before 1980";
}

}  // namespace
