// Ctrl-C during a transfer: while an InterruptGuard lives, SIGINT only records the
// request, and the transfer's abort poll reads it, so the transfer stops after the block
// in hand and cleans up its local file instead of the process dying half-way.
#pragma once

namespace cli {

class InterruptGuard {
 public:
  // Installs the recording handler and clears any earlier request.
  InterruptGuard();
  // Puts the earlier SIGINT handling back.
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // True once SIGINT arrived while the guard was in place.
  static bool Requested();
};

// The exit status of a process stopped by SIGINT, as shells report it.
inline constexpr int kInterruptedExitCode = 130;

}  // namespace cli
