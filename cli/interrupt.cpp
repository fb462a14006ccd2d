#include "interrupt.h"

#include <csignal>

namespace cli {
namespace {

volatile std::sig_atomic_t g_requested = 0;
struct sigaction g_previous {};

extern "C" void RecordInterrupt(int) { g_requested = 1; }

}  // namespace

InterruptGuard::InterruptGuard() {
  g_requested = 0;
  struct sigaction action {};
  action.sa_handler = RecordInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait on the line wakes up, and the port layer resumes it.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, &g_previous);
  // A process started with SIGINT ignored (a background job of a script) keeps ignoring
  // it, as Unix programs do.
  if (g_previous.sa_handler == SIG_IGN) sigaction(SIGINT, &g_previous, nullptr);
}

InterruptGuard::~InterruptGuard() { sigaction(SIGINT, &g_previous, nullptr); }

bool InterruptGuard::Requested() { return g_requested != 0; }

}  // namespace cli
