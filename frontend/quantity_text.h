// Bytes, rates and times as the front ends write them.
#pragma once

#include <cstdint>
#include <string>

namespace frontend {

// "512 B/s", "3.4 KiB/s", "1.2 MiB/s".
std::string RateText(double bytes_per_second);
// A duration rounded up to the second: "0:07", "12:05", "1:02:03".
std::string DurationText(double seconds);
// The time a transfer still takes, as DurationText followed by " left"; "--:-- left" while
// it is not known (seconds below 0).
std::string TimeLeftText(double seconds);
// Elapsed seconds to a tenth: "12.3 s".
std::string SecondsText(double seconds);
// A byte count in the largest unit that keeps it at 1 or more: "999 bytes", "2.0 KiB",
// "1.5 MiB", "3.2 GiB".
std::string ByteCountText(int64_t bytes);

}  // namespace frontend
