// The palmtop's packed DOS date and time against the PC's clock. DOS keeps local time in
// two-second steps and no time zone, so the PC reads it in its own local time zone. The
// date is the high half (day, month << 5, years since 1980 << 9), the time the low half
// (seconds / 2, minutes << 5, hours << 11).
#pragma once

#include <cstdint>
#include <optional>

namespace filer {

// Seconds since 1970 (UTC) of a packed DOS date (high half) and time (low half) read as
// the PC's local time, or nothing for a date or time no clock shows (month 0, hour 25).
std::optional<int64_t> DosDateTimeToUnix(uint32_t dos_date_time);

// A moment (seconds since 1970) as a packed DOS date and time in local time, rounded
// down to two seconds; moments before 1980 give 1 January 1980 00:00:00, moments after
// 2107 its last two seconds.
uint32_t UnixToDosDateTime(int64_t seconds);

// Sets the modification time of a local file to the moment of a packed DOS date and
// time, leaving its access time. False when the date is no real date or the file's time
// cannot be set.
bool SetModificationTime(const char* path, uint32_t dos_date_time);

}  // namespace filer
