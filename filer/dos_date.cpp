/*
 * Converts packed DOS dates to Unix seconds and back through the C library's local time, and
 * stamps files with the result.
 */
#include "dos_date.h"

#include <ctime>

#include "local_files.h"

namespace filer {

std::optional<int64_t> DosDateTimeToUnix(uint32_t dos_date_time) {
  const uint32_t date = dos_date_time >> 16;
  const uint32_t time = dos_date_time & 0xFFFF;
  std::tm t{};
  t.tm_year = static_cast<int>((date >> 9) & 127) + 80;
  // tm_mon counts from 0, so DOS month 0 becomes -1 and fails the range check below.
  t.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
  t.tm_mday = static_cast<int>(date & 31);
  t.tm_hour = static_cast<int>((time >> 11) & 31);
  t.tm_min = static_cast<int>((time >> 5) & 63);
  t.tm_sec = static_cast<int>(time & 31) * 2;
  // The bit fields can hold hour 31 or second 62, which mktime would carry into the next day or
  // minute instead of refusing.
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_hour > 23 || t.tm_min > 59 ||
      t.tm_sec > 59)
    return std::nullopt;
  t.tm_isdst = -1;  // whichever applies on that day
  const std::time_t seconds = std::mktime(&t);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

uint32_t UnixToDosDateTime(int64_t seconds) {
  constexpr uint32_t kFirst = (1u << 5 | 1u) << 16;
  constexpr uint32_t kLast = (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  const auto moment = static_cast<std::time_t>(seconds);
  std::tm t{};
  if (!local::LocalTime(moment, &t) || t.tm_year < 80) return kFirst;
  // tm_year counts from 1900 and the seven-bit DOS year reaches 1980 + 127 = 2107, so 207 is the
  // last value that fits.
  if (t.tm_year > 207) return kLast;
  const int second = t.tm_sec > 59 ? 59 : t.tm_sec;  // a leap second
  const auto date = static_cast<uint32_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  const auto time = static_cast<uint32_t>(t.tm_hour << 11 | t.tm_min << 5 | second / 2);
  return date << 16 | time;
}

bool SetModificationTime(const char* path, uint32_t dos_date_time) {
  const auto moment = DosDateTimeToUnix(dos_date_time);
  if (!moment) return false;
  return local::SetModificationTime(path, *moment);
}

}  // namespace filer
