// A request to stop what the link is doing, made by a signal (Ctrl-C, a terminal hang-up,
// a termination request). A transfer polls it between blocks and stops cleanly; a wait of
// the serial port gives the transaction in hand a moment to end on its own, then ends with
// EStopped, so that no wait on a silent or dripping line outlasts the wish to stop by more
// than about half a second. The request holds until cleared.
#pragma once

#include <chrono>
#include <stdexcept>

namespace filer {

// How long a wait of the port goes on after a stop request before it gives up.
inline constexpr std::chrono::milliseconds kStopGrace{500};

// Records a stop request for signal (a signal number, not 0), unless one is pending.
// Safe in a signal handler.
void RequestStop(int signal) noexcept;
// True once a stop was requested.
bool StopRequested() noexcept;
// True once a stop request has been pending for kStopGrace.
bool StopOverdue() noexcept;
// Gives a pending stop request its grace once more, from now: the short clean-up after a
// wait it ended (closing what the stopped request left open on the palmtop) may wait on
// the line that long again, and no longer.
void RenewStopGrace() noexcept;
// Forgets the stop request.
void ClearStopRequest() noexcept;

// A wait of the link ended by a stop request. The link is left in the middle of a
// transaction. Not an ELinkError: nothing retries or reconnects after it.
class EStopped : public std::runtime_error {
 public:
  EStopped() : std::runtime_error("Stopped") {}
};

}  // namespace filer
