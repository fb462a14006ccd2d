#include "quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace {

constexpr std::array<int, 3> kQuitSignals = {SIGTERM, SIGHUP, SIGINT};

// Both ends of the pipe; -1 while no TQuitSignals exists. The handler only reads the
// write end, which is set before the handlers are installed and cleared after they are
// put back.
int pipe_fds[2] = {-1, -1};
struct sigaction earlier_actions[kQuitSignals.size()];

extern "C" void OnQuitSignal(int signal_number) {
  const int saved_errno = errno;
  const unsigned char number = static_cast<unsigned char>(signal_number);
  // A full pipe drops the byte: one already waiting ends the program just the same.
  [[maybe_unused]] const ssize_t written = ::write(pipe_fds[1], &number, 1);
  errno = saved_errno;
}

}  // namespace

TQuitSignals::TQuitSignals(std::function<void(int)> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
  if (pipe_fds[0] >= 0) throw std::logic_error("TQuitSignals exists already");
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("Cannot create the signal pipe");
  notifier_ = std::make_unique<QSocketNotifier>(pipe_fds[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { ReadPipe(); });
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: the serial port's waits restart themselves.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kQuitSignals.size(); ++i)
    ::sigaction(kQuitSignals[i], &action, &earlier_actions[i]);
}

TQuitSignals::~TQuitSignals() {
  for (size_t i = 0; i < kQuitSignals.size(); ++i)
    ::sigaction(kQuitSignals[i], &earlier_actions[i], nullptr);
  notifier_.reset();
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  pipe_fds[0] = pipe_fds[1] = -1;
}

void TQuitSignals::ReadPipe() {
  unsigned char number = 0;
  while (::read(pipe_fds[0], &number, 1) == 1) on_signal_(number);
}
