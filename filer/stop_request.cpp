#include "stop_request.h"

#include <atomic>
#include <cstdint>
#include <ctime>

namespace filer {
namespace {

// Lock-free, so that a signal handler may set them.
std::atomic<int> g_signal{0};
std::atomic<int64_t> g_since_ns{0};  // CLOCK_MONOTONIC when the request was made
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);

// clock_gettime may be called from a signal handler.
int64_t NowNs() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

void RequestStop(int signal) noexcept {
  if (g_signal.load() != 0) return;
  g_since_ns.store(NowNs());
  g_signal.store(signal);
}

bool StopRequested() noexcept { return g_signal.load() != 0; }

bool StopOverdue() noexcept {
  if (g_signal.load() == 0) return false;
  return NowNs() - g_since_ns.load() >= std::chrono::nanoseconds(kStopGrace).count();
}

void RenewStopGrace() noexcept {
  if (g_signal.load() != 0) g_since_ns.store(NowNs());
}

void ClearStopRequest() noexcept { g_signal.store(0); }

}  // namespace filer
