#include <csignal>

#include "interrupt.h"
#include "stop_request.h"

namespace cli {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_depth = 0;
volatile std::sig_atomic_t g_last_signal = 0;
struct sigaction g_previous[std::size(kStopSignals)]{};

extern "C" void RecordStop(int signal) {
  g_last_signal = signal;
  filer::RequestStop(signal);
}

}  // namespace

InterruptGuard::InterruptGuard() {
  if (g_depth++ > 0) return;
  g_last_signal = 0;
  filer::ClearStopRequest();
  struct sigaction action {};
  action.sa_handler = RecordStop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait on the line wakes up, and the port layer resumes it.
  action.sa_flags = 0;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &action, &g_previous[i]);
    // A process started with the signal ignored (a background job of a script, nohup)
    // keeps ignoring it, as Unix programs do.
    if (g_previous[i].sa_handler == SIG_IGN) sigaction(kStopSignals[i], &g_previous[i], nullptr);
  }
}

InterruptGuard::~InterruptGuard() {
  if (--g_depth > 0) return;
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &g_previous[i], nullptr);
}

bool InterruptGuard::Requested() { return filer::StopRequested(); }

int InterruptGuard::ExitCode() {
  return g_last_signal != 0 ? 128 + g_last_signal : kInterruptedExitCode;
}

}  // namespace cli
