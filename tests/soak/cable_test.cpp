// The cable simulator on its own: bytes arrive whole and in order, the paced line is never
// faster than its bit rate, faults are what the seed says they are, and a pulled cable
// drops what is written into it.
#include "cable.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "deadline.h"
#include "line_clock.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(gen());
  return v;
}

// A stall fails the test with a message within this long, rather than hanging it.
constexpr auto kStall = std::chrono::seconds(20);

// What arrived against what was sent: sizes, the first difference and the bytes there.
std::string Mismatch(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  std::string text = std::to_string(got.size()) + " bytes arrived of " +
                     std::to_string(want.size()) + " sent, first difference at " +
                     std::to_string(at) + ":";
  char hex[4];
  for (size_t i = at; i < got.size() && i < at + 32; ++i) {
    std::snprintf(hex, sizeof hex, " %02x", got[i]);
    text += hex;
  }
  return text;
}

class CableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a "/", which would make a folder inside a folder.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::temp_directory_path() / ("cable_test_" + std::to_string(getpid()) + "_" + name);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    for (int fd : fds_) close(fd);
    fs::remove_all(dir_);
  }

  cable::Options Make(uint32_t baud) {
    cable::Options o;
    o.link_a = (dir_ / "a").string();
    o.link_b = (dir_ / "b").string();
    o.baud = baud;
    return o;
  }
  // Opens one end as a program using a serial port does: without blocking, and held
  // exclusively, so that another program that opens the same device (a stale path whose
  // pseudo-terminal number came round again) is refused instead of writing into the test.
  int OpenEnd(const std::string& link) {
    const int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0) << link;
    if (fd < 0) return fd;
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << link;
    ioctl(fd, TIOCEXCL);
    fds_.push_back(fd);
    return fd;
  }
  // Writes all of data; fails once the end took nothing for kStall.
  static ::testing::AssertionResult WriteAll(int fd, const std::vector<uint8_t>& data) {
    size_t done = 0;
    auto deadline = filer::Deadline::In(kStall);
    while (done < data.size()) {
      const ssize_t n = write(fd, data.data() + done, data.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        deadline = filer::Deadline::In(kStall);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return ::testing::AssertionFailure() << "write: " << std::strerror(errno);
      }
      pollfd p{fd, POLLOUT, 0};
      if (filer::PollUntil(&p, 1, deadline) == 0) {
        return ::testing::AssertionFailure()
               << "the line took nothing for " << kStall.count() << " s after " << done << " of "
               << data.size() << " bytes";
      }
    }
    return ::testing::AssertionSuccess();
  }
  // Reads until `want` bytes came or the line stayed quiet for quiet_ms; whatever is
  // there at once is taken, so bytes beyond `want` show.
  static std::vector<uint8_t> ReadUpTo(int fd, size_t want, int quiet_ms) {
    std::vector<uint8_t> got;
    uint8_t buf[4096];
    while (got.size() < want) {
      pollfd p{fd, POLLIN, 0};
      if (filer::PollUntil(&p, 1, filer::Deadline::In(std::chrono::milliseconds(quiet_ms))) <= 0)
        break;
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

  fs::path dir_;
  std::vector<int> fds_;
};

TEST_F(CableTest, UnpacedCarriesBothWaysWholeAndInOrderAcrossReopen) {
  cable::Cable line(Make(0));
  line.Start();
  EXPECT_EQ(fs::read_symlink(dir_ / "a").string(), line.DeviceA());
  const auto ab = RandomBytes(1 << 20, 1);
  const auto ba = RandomBytes(1 << 20, 2);
  for (int round = 0; round < 2; ++round) {
    // The second round reopens both ends: the cable still forwards (no EIO on its side).
    const int a = OpenEnd((dir_ / "a").string());
    const int b = OpenEnd((dir_ / "b").string());
    std::vector<uint8_t> at_b, at_a;
    std::thread reader([&] { at_b = ReadUpTo(b, ab.size(), 10000); });
    std::thread writer([&] { EXPECT_TRUE(WriteAll(b, ba)); });
    EXPECT_TRUE(WriteAll(a, ab));
    at_a = ReadUpTo(a, ba.size(), 10000);
    reader.join();
    writer.join();
    EXPECT_TRUE(at_b == ab) << "round " << round << ": " << at_b.size() << " bytes at b";
    EXPECT_TRUE(at_a == ba) << "round " << round << ": " << at_a.size() << " bytes at a";
    close(a);
    close(b);
    fds_.clear();
  }
  // The cable counts a chunk just after writing it, so the reader may see the last bytes a
  // moment before the count does: wait for the count rather than read it once.
  auto c = line.GetCounters();
  for (const auto until = Clock::now() + std::chrono::seconds(30);
       (c.forwarded[0] < 2u * ab.size() || c.forwarded[1] < 2u * ba.size()) && Clock::now() < until;
       c = line.GetCounters())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(c.forwarded[0], 2u * ab.size());
  EXPECT_EQ(c.forwarded[1], 2u * ba.size());
  line.Stop();
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "a")));
}

TEST_F(CableTest, PacedLineIsNeverFasterThanItsBitRate) {
  // 38400 bit/s, 11 bits a byte: 3490.9 bytes/s. Data written in one go must still take
  // its whole line time to arrive, and a delay adds to it once.
  auto options = Make(38400);
  options.delay_ms = 100;
  cable::Cable line(options);
  line.Start();
  const int a = OpenEnd(options.link_a);
  const int b = OpenEnd(options.link_b);
  const auto data = RandomBytes(3000, 3);
  const auto t0 = Clock::now();
  EXPECT_TRUE(WriteAll(a, data));
  const auto first = ReadUpTo(b, 1, 10000);
  const double first_s = std::chrono::duration<double>(Clock::now() - t0).count();
  auto rest = ReadUpTo(b, data.size() - first.size(), 10000);
  const double all_s = std::chrono::duration<double>(Clock::now() - t0).count();
  rest.insert(rest.begin(), first.begin(), first.end());
  EXPECT_TRUE(rest == data);
  EXPECT_GE(first_s, 0.100 + cable::ByteSeconds(38400));
  EXPECT_GE(all_s, 0.100 + data.size() * cable::ByteSeconds(38400));
  // The delay is on every byte, not between them: it must not slow the line (it did once,
  // when only a few milliseconds of bytes could be on the way, and the 0.96 s took 17 s).
  // The bound is loose enough for any busy machine.
  EXPECT_LT(all_s, 0.100 + data.size() * cable::ByteSeconds(38400) + 4.0);
}

TEST_F(CableTest, LastByteOfEachShortMessageWaitsForItsLineTime) {
  // The cable wakes early for the last byte it holds and waits out the rest awake: that
  // byte must still not arrive before the whole message could have crossed the line, for
  // a message of one byte as for a request-sized one, written when the line is idle.
  auto options = Make(115200);
  cable::Cable line(options);
  line.Start();
  const int a = OpenEnd(options.link_a);
  const int b = OpenEnd(options.link_b);
  for (const size_t size : {1, 2, 14, 47}) {
    const auto data = RandomBytes(size, static_cast<uint32_t>(size));
    const auto t0 = Clock::now();
    ASSERT_TRUE(WriteAll(a, data));
    const auto got = ReadUpTo(b, data.size(), 10000);
    const double took_s = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_TRUE(got == data) << size << " bytes";
    EXPECT_GE(took_s, size * cable::ByteSeconds(115200)) << size << " bytes";
  }
}

TEST(LineClockTest, BackToBackBytesEndExactlyOnTheirBitTimeWithoutDrift) {
  // A million bytes offered at once at 115200 bit/s: the last is complete at exactly
  // 11e6 / 115200 s, not at a sum of rounded byte times. A byte offered to an idle line
  // starts at the next bit boundary, and a hold moves what follows by its length.
  constexpr double kBitNs = 1e9 / 115200;
  cable::LineClock clock(115200);
  int64_t end = 0;
  for (int i = 0; i < 1'000'000; ++i) end = clock.Send(0);
  EXPECT_NEAR(static_cast<double>(end), 11e6 * kBitNs, 1.0);
  const int64_t later = end + 5'000'000'000;
  const double first = static_cast<double>(clock.Send(later));
  EXPECT_GE(first, later + 11 * kBitNs - 1);
  EXPECT_LE(first, later + 12 * kBitNs + 1);
  clock.Shift(1'000'000);
  EXPECT_NEAR(static_cast<double>(clock.Send(later)), first + 11 * kBitNs + 1e6, kBitNs + 1);
}

struct FaultCase {
  const char* name;
  cable::Faults faults;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CableFaultTest : public CableTest, public ::testing::WithParamInterface<FaultCase> {
 public:
  // Sends one buffer A to B through an unpaced cable with these faults; what arrived.
  std::vector<uint8_t> Run(const cable::Faults& faults, const std::vector<uint8_t>& data,
                           cable::Counters* counters) {
    auto options = Make(0);
    options.faults = faults;
    cable::Cable line(options);
    line.Start();
    const int a = OpenEnd(options.link_a);
    const int b = OpenEnd(options.link_b);
    std::vector<uint8_t> got;
    // Every byte sent is either lost or forwarded (after its garbage): the reader is done
    // once the counters account for all of them and it holds what was forwarded.
    const auto all_there = [&] {
      *counters = line.GetCounters();
      return counters->forwarded[0] + counters->lost - counters->garbage_bytes == data.size() &&
             got.size() == counters->forwarded[0];
    };
    std::thread reader([&] {
      for (auto stall = filer::Deadline::In(kStall); !all_there() && !stall.Passed();) {
        const auto chunk = ReadUpTo(b, 1, 50);
        got.insert(got.end(), chunk.begin(), chunk.end());
        if (!chunk.empty()) stall = filer::Deadline::In(kStall);
      }
    });
    EXPECT_TRUE(WriteAll(a, data));
    reader.join();
    EXPECT_TRUE(all_there()) << got.size() << " bytes arrived, " << Describe(*counters);
    line.Stop();
    close(a);
    close(b);
    fds_.clear();
    return got;
  }
};

TEST_P(CableFaultTest, InjectsWhatTheSeedSaysAndNothingElse) {
  const auto data = RandomBytes(200000, 4);
  cable::Counters c1, c2, c3;
  const auto got = Run(GetParam().faults, data, &c1);
  const auto again = Run(GetParam().faults, data, &c2);
  EXPECT_TRUE(got == again) << "same seed, same traffic, other faults";
  EXPECT_EQ(c1.flipped, c2.flipped);
  EXPECT_EQ(c1.lost, c2.lost);
  EXPECT_EQ(c1.garbage_bursts, c2.garbage_bursts);
  auto other = GetParam().faults;
  other.seed += 1;
  EXPECT_FALSE(Run(other, data, &c3) == got) << "another seed gave the same faults";

  const auto& f = GetParam().faults;
  const uint64_t faults = c1.flipped + c1.lost + c1.garbage_bursts;
  EXPECT_GT(faults, 0u);
  EXPECT_EQ(c1.flipped > 0, f.flip_one_in != 0);
  EXPECT_EQ(c1.lost > 0, f.lose_one_in != 0);
  EXPECT_EQ(c1.garbage_bursts > 0, f.garbage_one_in != 0);
  EXPECT_EQ(got.size(), data.size() - c1.lost + c1.garbage_bytes);
  EXPECT_EQ(c1.forwarded[0], got.size());
  if (f.flip_one_in && !f.lose_one_in && !f.garbage_one_in) {
    // Each flipped byte differs from what was sent in exactly one bit.
    ASSERT_EQ(got.size(), data.size());
    uint64_t differing = 0;
    for (size_t i = 0; i < data.size(); ++i) {
      if (got[i] == data[i]) continue;
      ++differing;
      EXPECT_EQ(__builtin_popcount(got[i] ^ data[i]), 1) << "byte " << i;
    }
    EXPECT_EQ(differing, c1.flipped);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CableFaultTest,
    ::testing::Values(FaultCase{"flip", {.seed = 7, .flip_one_in = 1000}},
                      FaultCase{"lose", {.seed = 7, .lose_one_in = 1000}},
                      FaultCase{"garbage", {.seed = 7, .garbage_one_in = 5000, .garbage_len = 9}},
                      FaultCase{"all",
                                {.seed = 9,
                                 .flip_one_in = 3000,
                                 .lose_one_in = 3000,
                                 .garbage_one_in = 3000,
                                 .garbage_len = 4}}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST_F(CableTest, PulledCableDropsEverythingUntilPluggedBack) {
  auto options = Make(9600);
  cable::Cable line(options);
  line.Start();
  const int a = OpenEnd(options.link_a);
  const int b = OpenEnd(options.link_b);
  // Bytes still on the slow line when it is pulled, and bytes written while pulled, are
  // gone; after plugging back only new bytes arrive. 3000 bytes are 3.4 s of line time,
  // so the pull comes well before the last of them however late this thread wakes.
  constexpr size_t kSent = 3000;
  EXPECT_TRUE(WriteAll(a, RandomBytes(kSent, 5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  line.Pull();
  EXPECT_TRUE(line.Pulled());
  const auto before = ReadUpTo(b, SIZE_MAX, 300);
  EXPECT_LT(before.size(), kSent);
  EXPECT_TRUE(WriteAll(a, RandomBytes(100, 6)));
  EXPECT_TRUE(WriteAll(b, RandomBytes(100, 7)));
  EXPECT_TRUE(ReadUpTo(b, SIZE_MAX, 300).empty());
  EXPECT_TRUE(ReadUpTo(a, SIZE_MAX, 100).empty());
  line.Plug();
  EXPECT_FALSE(line.Pulled());
  const auto fresh = RandomBytes(20, 8);
  EXPECT_TRUE(WriteAll(b, fresh));
  EXPECT_TRUE(ReadUpTo(a, fresh.size(), 10000) == fresh);
  const auto c = line.GetCounters();
  EXPECT_EQ(c.pulls, 1u);
  EXPECT_EQ(c.dropped_while_pulled, kSent - before.size() + 200);
}

TEST_F(CableTest, ScheduledPullAndPauseHappenAfterTheirByteCounts) {
  {
    auto options = Make(0);
    options.faults.pull_after = 1000;
    options.faults.pull_ms = 300;
    cable::Cable line(options);
    line.Start();
    const int a = OpenEnd(options.link_a);
    const int b = OpenEnd(options.link_b);
    // The pull is decided before any byte after the 1000th is read, and the plug comes
    // pull_ms after it: both bounds hold however late either thread runs.
    const auto t0 = Clock::now();
    const auto data = RandomBytes(1000, 9);
    ASSERT_TRUE(WriteAll(a, data));
    const auto got = ReadUpTo(b, 1000, 10000);
    ASSERT_TRUE(got == data) << Mismatch(got, data);
    EXPECT_TRUE(WriteAll(a, RandomBytes(10, 10)));  // into the pulled cable
    EXPECT_TRUE(ReadUpTo(b, SIZE_MAX, 100).empty());
    const auto until = Clock::now() + kStall;
    while (line.Pulled() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(line.Pulled()) << "not plugged back";
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(300));
    const auto later = RandomBytes(10, 11);
    EXPECT_TRUE(WriteAll(a, later));
    const auto after = ReadUpTo(b, 10, 10000);
    EXPECT_TRUE(after == later) << Mismatch(after, later);
  }
  {
    auto options = Make(0);
    options.faults.pause_after = 100;
    options.faults.pause_ms = 400;
    cable::Cable line(options);
    line.Start();
    const int a = OpenEnd(options.link_a);
    const int b = OpenEnd(options.link_b);
    const auto data = RandomBytes(300, 12);
    const std::vector<uint8_t> before(data.begin(), data.begin() + 100);
    const std::vector<uint8_t> after(data.begin() + 100, data.end());
    // The pause starts once the 100th byte is forwarded, so pause_ms from a moment before
    // the first was written bounds when the held bytes can arrive.
    const auto t0 = Clock::now();
    ASSERT_TRUE(WriteAll(a, before));
    const auto first = ReadUpTo(b, 100, 10000);
    ASSERT_TRUE(first == before) << Mismatch(first, before);
    // The pause holds the bytes (nothing is lost, nothing added) for at least its length.
    ASSERT_TRUE(WriteAll(a, after));
    const auto held = ReadUpTo(b, 200, 10000);
    EXPECT_TRUE(held == after) << Mismatch(held, after);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(400));
    EXPECT_EQ(line.GetCounters().pauses, 1u);
  }
}

TEST_F(CableTest, ReplacesAStaleLinkButNeverAFile) {
  auto options = Make(0);
  fs::create_symlink("/nonexistent", options.link_a);
  std::ofstream(options.link_b) << "keep me";
  cable::Cable line(options);
  EXPECT_THROW(line.Start(), std::runtime_error);
  EXPECT_TRUE(fs::is_regular_file(options.link_b));
  fs::remove(options.link_b);
  line.Start();
  EXPECT_EQ(fs::read_symlink(options.link_a).string(), line.DeviceA());
}

}  // namespace
