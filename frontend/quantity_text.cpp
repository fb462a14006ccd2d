/*
 * Turns numbers into short display text, choosing the unit or layout by size and formatting into a
 * local buffer that is returned as a string.
 */
#include "quantity_text.h"

#include <cmath>
#include <cstdio>

namespace frontend {

std::string RateText(double bytes_per_second) {
  char text[32];
  if (bytes_per_second < 1024)
    std::snprintf(text, sizeof text, "%.0f B/s", bytes_per_second);
  else if (bytes_per_second < 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f KiB/s", bytes_per_second / 1024);
  else
    std::snprintf(text, sizeof text, "%.1f MiB/s", bytes_per_second / (1024 * 1024));
  return text;
}

std::string DurationText(double seconds) {
  // Rounding up comes before the split into fields, so 59.2 seconds become 60 and show as 1:00,
  // not 0:60.
  const auto s = static_cast<long long>(std::ceil(seconds));
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

std::string TimeLeftText(double seconds) {
  return (seconds < 0 ? std::string("--:--") : DurationText(seconds)) + " left";
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

std::string ByteCountText(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  static const char* const kUnits[] = {"KiB", "MiB", "GiB"};
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // 1023.96 KiB would be written 1024.0 KiB: it takes the next unit.
  while (value >= 1023.95 && unit + 1 < std::size(kUnits)) {
    // For 1048575 bytes the value is 1023.999 KiB, so it is divided once more and written 1.0 MiB.
    // The loop ends at GiB, the last unit, where larger numbers simply grow.
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace frontend
