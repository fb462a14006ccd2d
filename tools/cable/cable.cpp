#include "cable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "deadline.h"
#include "faults.h"
#include "line_clock.h"
#include "pty_end.h"

namespace cable {

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kNever = INT64_MAX;
constexpr int64_t kBlockedRetryNs = 5 * kNsPerMs;
// A timer wakes the thread some tens of microseconds late (more on a busy or virtual
// machine). Between bytes of a burst that does not matter, as each byte's due time is
// fixed by the line clock; after the last byte queued it does, as the far end answers
// only once it has that byte, so the lateness would be added to every exchange. For that
// byte the thread wakes this much early and waits out the rest awake, handing it over
// at its due time, never before.
constexpr int64_t kLastByteLeadNs = 150'000;

// A byte on its way, with the moment its last bit reaches the far end.
struct Slot {
  uint8_t byte;
  int64_t due_ns;
};

struct Direction {
  Direction(uint32_t baud, const Faults& faults, int index)
      : clock(baud ? baud : 1), injector(faults, index) {}
  int from = -1;  // master of the sending end
  int to = -1;    // master of the receiving end
  std::deque<Slot> queue;
  bool blocked = false;  // the receiving end's input is full: wait for room
  LineClock clock;
  FaultInjector injector;
};

}  // namespace

std::string Describe(const Counters& c) {
  return "a->b " + std::to_string(c.forwarded[0]) + " bytes, b->a " +
         std::to_string(c.forwarded[1]) + " bytes, flipped " + std::to_string(c.flipped) +
         ", lost " + std::to_string(c.lost) + ", garbage bursts " +
         std::to_string(c.garbage_bursts) + " (" + std::to_string(c.garbage_bytes) +
         " bytes), pauses " + std::to_string(c.pauses) + ", pulls " + std::to_string(c.pulls) +
         ", dropped while pulled " + std::to_string(c.dropped_while_pulled);
}

struct Cable::Impl {
  explicit Impl(Options o)
      : options(std::move(o)),
        dirs{Direction(options.baud, options.faults, 0),
             Direction(options.baud, options.faults, 1)} {}

  void Run();
  int64_t Now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start)
        .count();
  }
  void Fill(Direction& d);
  void Deliver(Direction& d, int64_t now);
  void Drain(Direction& d);
  void EnterPulled();
  void LeavePulled(int64_t now);
  // Asks the thread to pull or plug, and waits until it has: from then on what an end
  // writes is dropped (pulled) or carried (plugged), with no moment in between.
  void Request(bool pull);
  void Wake() {
    const char c = 0;
    [[maybe_unused]] ssize_t n = write(wake_pipe[1], &c, 1);
  }

  Options options;
  PtyEnd a, b;
  Direction dirs[2];
  std::chrono::steady_clock::time_point start;
  std::thread thread;
  int wake_pipe[2] = {-1, -1};
  std::atomic<bool> running{false};
  std::atomic<bool> pull_wanted{false};

  // Thread-local state of the forwarding loop.
  Counters counters;
  bool pulled = false;
  int64_t plug_at = kNever;
  bool pause_done = false, pull_done = false;
  int64_t pause_until = -1;
  size_t queue_limit = 0;

  mutable std::mutex mutex;  // guards the copies below
  Counters published;
  bool published_pulled = false;
  uint64_t requested = 0;  // Pull() and Plug() calls so far
  uint64_t applied = 0;    // of those, the ones the thread has carried out
  std::condition_variable applied_changed;
};

Cable::Cable(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Cable::~Cable() { Stop(); }

void Cable::Start() {
  Impl& m = *impl_;
  if (m.running) return;
  m.a.Open(m.options.link_a);
  try {
    m.b.Open(m.options.link_b);
  } catch (...) {
    m.a.Close();
    throw;
  }
  if (pipe2(m.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    m.a.Close();
    m.b.Close();
    throw std::runtime_error(std::string("cable: pipe: ") + std::strerror(errno));
  }
  m.dirs[0].from = m.a.master();
  m.dirs[0].to = m.b.master();
  m.dirs[1].from = m.b.master();
  m.dirs[1].to = m.a.master();
  // A paced line keeps a few milliseconds of bytes read ahead from the sender, enough to
  // ride over a late wake-up without leaving a gap on the line, plus what the fixed delay
  // keeps on the way (else the delay would cap the rate); unpaced, a big chunk.
  const size_t per_second = m.options.baud / filer::kBitsPerByte;
  m.queue_limit = m.options.baud ? std::max<size_t>(4, per_second / 200) +
                                       per_second * m.options.delay_ms / 1000
                                 : size_t{1} << 16;
  m.start = std::chrono::steady_clock::now();
  m.running = true;
  m.thread = std::thread([&m] { m.Run(); });
}

void Cable::Stop() {
  Impl& m = *impl_;
  if (m.running.exchange(false)) {
    m.Wake();
    m.thread.join();
  }
  for (int& fd : m.wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  m.a.Close();
  m.b.Close();
}

void Cable::Pull() { impl_->Request(true); }

void Cable::Plug() { impl_->Request(false); }

void Cable::Impl::Request(bool pull) {
  std::unique_lock lock(mutex);
  pull_wanted = pull;
  published_pulled = pull;
  const uint64_t mine = ++requested;
  if (!running) return;
  Wake();
  // The thread answers within one turn of its loop; the bound only keeps a stuck thread
  // from hanging the caller too.
  applied_changed.wait_for(lock, std::chrono::seconds(10), [&] { return applied >= mine; });
}

bool Cable::Pulled() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->published_pulled;
}

Counters Cable::GetCounters() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->published;
}

std::string Cable::DeviceA() const { return impl_->a.device(); }
std::string Cable::DeviceB() const { return impl_->b.device(); }

void Cable::Impl::Fill(Direction& d) {
  uint8_t buf[16384];
  std::vector<uint8_t> garbage;
  while (d.queue.size() < queue_limit) {
    const size_t room = std::min(sizeof buf, queue_limit - d.queue.size());
    const ssize_t n = read(d.from, buf, room);
    if (n <= 0) return;  // EAGAIN: nothing waiting
    // The bytes go on the line when read, never earlier: the sender wrote them before.
    const int64_t now = Now();
    for (ssize_t i = 0; i < n; ++i) {
      uint8_t byte = buf[i];
      garbage.clear();
      const auto fate = d.injector.Pass(&byte, &garbage, &counters);
      auto due = [&] {
        const int64_t on_line = options.baud ? d.clock.Send(now) : now;
        return on_line + int64_t{options.delay_ms} * kNsPerMs;
      };
      for (uint8_t g : garbage) d.queue.push_back({g, due()});
      const int64_t byte_due = due();  // a lost byte still takes its time on the line
      if (fate == FaultInjector::Fate::kDelivered) d.queue.push_back({byte, byte_due});
    }
  }
}

void Cable::Impl::Deliver(Direction& d, int64_t now) {
  uint8_t buf[16384];
  while (!d.queue.empty() && d.queue.front().due_ns <= now) {
    size_t n = 0;
    for (auto it = d.queue.begin(); it != d.queue.end() && n < sizeof buf && it->due_ns <= now;
         ++it) {
      buf[n++] = it->byte;
    }
    const ssize_t w = write(d.to, buf, n);
    if (w < 0) {
      d.blocked = (errno == EAGAIN || errno == EWOULDBLOCK);
      return;
    }
    d.queue.erase(d.queue.begin(), d.queue.begin() + w);
    counters.forwarded[&d == &dirs[0] ? 0 : 1] += static_cast<uint64_t>(w);
    if (static_cast<size_t>(w) < n) {
      d.blocked = true;
      return;
    }
  }
  d.blocked = false;
}

void Cable::Impl::Drain(Direction& d) {
  uint8_t buf[16384];
  ssize_t n;
  while ((n = read(d.from, buf, sizeof buf)) > 0) {
    counters.dropped_while_pulled += static_cast<uint64_t>(n);
  }
}

void Cable::Impl::EnterPulled() {
  pulled = true;
  ++counters.pulls;
  for (Direction& d : dirs) {
    counters.dropped_while_pulled += d.queue.size();
    d.queue.clear();
    d.blocked = false;
  }
}

void Cable::Impl::LeavePulled(int64_t now) {
  // Bytes written up to the plug belong to the pulled time, even when this thread had not
  // read them yet.
  for (Direction& d : dirs) Drain(d);
  pulled = false;
  plug_at = kNever;
  for (Direction& d : dirs) d.clock.Reset(now);
}

void Cable::Impl::Run() {
  // Wake-ups a few microseconds late are what keeps the paced line smooth.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  const Faults& f = options.faults;
  while (running) {
    const int64_t now = Now();
    const uint64_t total = counters.forwarded[0] + counters.forwarded[1];
    uint64_t answering;
    {
      std::lock_guard lock(mutex);
      answering = requested;
    }

    // The cable's state: pulled (by request or by schedule), held by a pause, or live.
    if (!pull_done && f.pull_after && total >= f.pull_after) {
      pull_done = true;
      pull_wanted = true;
      {
        std::lock_guard lock(mutex);
        published_pulled = true;
      }
      if (f.pull_ms) plug_at = now + int64_t{f.pull_ms} * kNsPerMs;
    }
    if (pulled && plug_at != kNever && now >= plug_at) {
      pull_wanted = false;
      std::lock_guard lock(mutex);
      published_pulled = false;
    }
    if (pull_wanted && !pulled) EnterPulled();
    if (!pull_wanted && pulled) LeavePulled(now);
    if (!pause_done && f.pause_after && f.pause_ms && total >= f.pause_after) {
      pause_done = true;
      pause_until = now + int64_t{f.pause_ms} * kNsPerMs;
      ++counters.pauses;
    }
    bool paused = pause_until >= 0;
    if (paused && now >= pause_until) {
      // Everything held moves later by the time the line stood still.
      const int64_t held = now - (pause_until - int64_t{f.pause_ms} * kNsPerMs);
      for (Direction& d : dirs) {
        for (Slot& s : d.queue) s.due_ns += held;
        if (options.baud) d.clock.Shift(held);
      }
      pause_until = -1;
      paused = false;
    }

    for (Direction& d : dirs) {
      if (pulled) {
        Drain(d);
      } else if (!paused) {
        Fill(d);
        Deliver(d, Now());
      }
    }
    {
      std::lock_guard lock(mutex);
      published = counters;
      applied = answering;
    }
    applied_changed.notify_all();

    // Sleep until a byte is due, the pause or the pull ends, or something arrives.
    int64_t next = kNever;
    int64_t byte_due = kNever;  // the earliest byte due that can be handed over
    if (pulled) next = plug_at;
    if (paused) next = pause_until;
    pollfd fds[5];
    nfds_t nfds = 0;
    fds[nfds++] = {wake_pipe[0], POLLIN, 0};
    for (Direction& d : dirs) {
      if (pulled || (!paused && d.queue.size() < queue_limit)) fds[nfds++] = {d.from, POLLIN, 0};
      if (pulled || paused || d.queue.empty()) continue;
      if (d.blocked) {
        // Room at a pseudo-terminal's master can appear without a wake-up (the kernel moves
        // buffered input on by itself), so a blocked write is also tried again soon.
        fds[nfds++] = {d.to, POLLOUT, 0};
        next = std::min(next, Now() + kBlockedRetryNs);
      } else {
        const int64_t due = d.queue.front().due_ns;
        byte_due = std::min(byte_due, due);
        next = std::min(next, d.queue.size() == 1 ? due - kLastByteLeadNs : due);
      }
    }
    // Re-checks the schedules that depend on bytes forwarded now and then; a pull or pause
    // after N bytes is counted on forwarded bytes, which only change inside this loop.
    const int ready = filer::PollUntil(
        fds, nfds,
        next == kNever ? filer::Deadline::Never()
                       : filer::Deadline::At(start + std::chrono::nanoseconds(next)));
    if (ready == 0 && byte_due != kNever && byte_due - Now() <= kLastByteLeadNs) {
      while (Now() < byte_due) {
      }
    }
    if (fds[0].revents & POLLIN) {
      char sink[64];
      while (read(wake_pipe[0], sink, sizeof sink) > 0) {
      }
    }
  }
}

}  // namespace cable
