// The palmtop's packed DOS date and time against the PC's clock. DOS keeps local time in
// two-second steps and no time zone, so the PC reads it in its own local time zone.
#pragma once

#include <cstdint>
#include <optional>

namespace filer {

// Seconds since 1970 (UTC) of a packed DOS date (high half) and time (low half) read as
// the PC's local time, or nothing for a date or time no clock shows (month 0, hour 25).
std::optional<int64_t> DosDateTimeToUnix(uint32_t dos_date_time);

}  // namespace filer
