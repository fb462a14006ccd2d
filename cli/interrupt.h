// Stop signals in the command-line client. While an InterruptGuard lives, SIGINT (Ctrl-C),
// SIGTERM and SIGHUP only record a stop request (stop_request.h): a wait on the line ends
// within a fraction of a second, a transfer stops after the block in hand and removes its
// temporary file, and the command ends with 128 + the signal's number, instead of the
// process dying half-way. Guards nest: the outermost one installs the handlers and clears
// an earlier request.
#pragma once

namespace cli {

class InterruptGuard {
 public:
  InterruptGuard();
  // The outermost guard puts the earlier handling of the signals back.
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // True once a stop signal arrived while a guard was in place and the request holds.
  static bool Requested();
  // The exit status of a command ended by the last stop signal, as shells report a
  // process killed by it: 128 + its number (130 for Ctrl-C).
  static int ExitCode();
};

// The exit status of a process stopped by SIGINT, as shells report it.
inline constexpr int kInterruptedExitCode = 130;

}  // namespace cli
