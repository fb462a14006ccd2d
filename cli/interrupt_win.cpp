// Stop requests on Windows: a console control handler in place of signals. Ctrl-C,
// Ctrl-Break and the console being closed record a stop request, as SIGINT, SIGBREAK and
// SIGTERM do on POSIX; the handler runs on a thread of its own, and the request is atomic.
#include <windows.h>

#include <csignal>

#include "interrupt.h"
#include "stop_request.h"

namespace cli {
namespace {

int g_depth = 0;
volatile LONG g_last_signal = 0;

BOOL WINAPI RecordStop(DWORD event) {
  int signal = SIGINT;
  switch (event) {
    case CTRL_C_EVENT:
      signal = SIGINT;
      break;
    case CTRL_BREAK_EVENT:
      signal = SIGBREAK;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      signal = SIGTERM;
      break;
    default:
      return FALSE;
  }
  ::InterlockedExchange(&g_last_signal, signal);
  filer::RequestStop(signal);
  return TRUE;
}

}  // namespace

InterruptGuard::InterruptGuard() {
  if (g_depth++ > 0) return;
  ::InterlockedExchange(&g_last_signal, 0);
  filer::ClearStopRequest();
  ::SetConsoleCtrlHandler(RecordStop, TRUE);
}

InterruptGuard::~InterruptGuard() {
  if (--g_depth > 0) return;
  ::SetConsoleCtrlHandler(RecordStop, FALSE);
}

bool InterruptGuard::Requested() { return filer::StopRequested(); }

int InterruptGuard::ExitCode() {
  const LONG signal = g_last_signal;
  return signal != 0 ? 128 + static_cast<int>(signal) : kInterruptedExitCode;
}

}  // namespace cli
