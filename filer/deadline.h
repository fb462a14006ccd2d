// Waiting on descriptors until a point in time. Each wait that wakes early (a signal, an
// event it does not want) goes on with what is left of one deadline, so a wait never
// lasts longer than asked however often it resumes. Header-only: the client's port, the
// far end, the cable and the test wire all wait this way. PollUntil is POSIX only; the
// Deadline itself is portable.
#pragma once

#ifndef _WIN32
#include <poll.h>
#endif

#include <cerrno>
#include <chrono>
#include <ctime>

namespace filer {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // A deadline that never comes: the wait lasts until an event.
  static Deadline Never() { return Deadline(); }
  static Deadline At(Clock::time_point at) { return Deadline(at); }
  static Deadline In(Clock::duration span) { return Deadline(Clock::now() + span); }

  bool IsNever() const { return never_; }
  bool Passed() const { return !never_ && Clock::now() >= at_; }
  // What is left of the wait, never below zero (meaningless for Never()).
  std::chrono::nanoseconds Left() const {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(at_ - Clock::now());
    return left.count() > 0 ? left : std::chrono::nanoseconds(0);
  }

 private:
  Deadline() = default;
  explicit Deadline(Clock::time_point at) : at_(at), never_(false) {}

  Clock::time_point at_{};
  bool never_ = true;
};

#ifndef _WIN32
// poll() on count descriptors until one is ready or the deadline passes, to the
// nanosecond; a signal resumes the wait with what is left. Returns what poll() does: the
// number of ready descriptors, 0 once the deadline has passed, -1 (errno set) on failure.
inline int PollUntil(pollfd* fds, nfds_t count, const Deadline& deadline) {
  for (;;) {
    timespec left{};
    timespec* timeout = nullptr;
    if (!deadline.IsNever()) {
      const long long ns = deadline.Left().count();
      left.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      left.tv_nsec = static_cast<long>(ns % 1'000'000'000);
      timeout = &left;
    }
    const int n = ::ppoll(fds, count, timeout, nullptr);
    if (n >= 0 || errno != EINTR) return n;
  }
}
#endif

}  // namespace filer
