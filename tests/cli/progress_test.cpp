// The progress line: bar, percentage, byte counts, rate and time left, including the
// starts and ends where a division would go wrong.
#include "progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

TEST(Progress, LineShowsBytesRateAndTimeLeft) {
  struct Case {
    std::string label;
    int64_t done, total;
    double elapsed;
    std::string line;
  };
  const std::vector<Case> cases = {
      // Nothing moved yet: no rate, no estimate.
      {"FOO.TXT", 0, 4096, 0.0,
       "FOO.TXT          [....................]   0%  0/4096 bytes  -- B/s  --:-- left"},
      {"FOO.TXT", 2048, 4096, 2.0,
       "FOO.TXT          [##########..........]  50%  2048/4096 bytes  1.0 KiB/s  0:02 left"},
      // Bytes moved but no measurable time yet.
      {"FOO.TXT", 2048, 4096, 0.0,
       "FOO.TXT          [##########..........]  50%  2048/4096 bytes  -- B/s  --:-- left"},
      // An empty file is complete from the start.
      {"EMPTY", 0, 0, 0.5,
       "EMPTY            [####################] 100%  0/0 bytes  -- B/s  0:00 left"},
      // A file that grew while it was sent stays at 100 per cent.
      {"GROWN", 5000, 4096, 1.0,
       "GROWN            [####################] 100%  5000/4096 bytes  4.9 KiB/s  0:00 left"},
      // Over an hour left at 1 KiB/s.
      {"BIG.DAT", 1024, 1024 + 3725 * 1024, 1.0,
       "BIG.DAT          [....................]   0%  1024/3815424 bytes  1.0 KiB/s  1:02:05 "
       "left"},
      {"FAST", 3 * 1024 * 1024, 4 * 1024 * 1024, 2.0,
       "FAST             [###############.....]  75%  3145728/4194304 bytes  1.5 MiB/s  0:01 "
       "left"},
      {"SLOW", 300, 600, 1.0,
       "SLOW             [##########..........]  50%  300/600 bytes  300 B/s  0:01 left"},
      // The size is not known: no bar and no estimate.
      {"X", 3072, -1, 1.0, "X                3072 bytes  3.0 KiB/s"},
      {"LONGLONGNAME12345.TXT", 0, -1, 0.0, "LONGLONGNAME123~ 0 bytes  -- B/s"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cli::FormatProgressLine(c.label, c.done, c.total, c.elapsed), c.line) << c.label;
}

TEST(Progress, BarRedrawsInPlaceAndEndsItsLineOnce) {
  std::ostringstream out;
  cli::ProgressBar bar(out, "A.TXT", 10);
  bar.Update(0);
  bar.Update(10);  // within the redraw interval: not drawn until Finish
  bar.Finish();
  bar.Finish();
  const std::string text = out.str();
  EXPECT_EQ(text.front(), '\r');
  // The last drawing holds the final count, and the line is ended exactly once.
  const std::string last = text.substr(text.rfind('\r') + 1);
  EXPECT_NE(last.find("100%  10/10 bytes"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
