// The palmsim program: serves host directories as palmtop drives over a pseudo-terminal
// or a serial device until SIGINT or SIGTERM (see palmsim --help).
#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "command_line.h"
#include "simulator.h"
#include "version.h"

int main(int argc, char** argv) {
  palmsim::CommandLine command_line;
  std::string error;
  if (!palmsim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &command_line,
                                 &error)) {
    std::fprintf(stderr, "palmsim: %s\n%s", error.c_str(), palmsim::UsageText().c_str());
    return 2;
  }
  if (command_line.version) {
    std::fputs(cmdline::VersionText("palmsim").c_str(), stdout);
    return 0;
  }
  if (command_line.help) {
    std::fputs(palmsim::HelpText().c_str(), stdout);
    return 0;
  }

  // The signals are taken with sigtimedwait below, so every thread blocks them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  command_line.options.record_requests = false;  // a long-running server keeps nothing
  palmsim::Simulator simulator(command_line.options);
  try {
    if (!command_line.pty_link.empty()) {
      simulator.StartPty(command_line.pty_link);
      std::printf("palmsim: serving %s -> %s\n", command_line.pty_link.c_str(),
                  simulator.DevicePath().c_str());
    } else {
      simulator.StartDevice(command_line.device);
      std::printf("palmsim: serving %s\n", command_line.device.c_str());
    }
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "palmsim: %s\n", e.what());
    return 1;
  }

  const timespec poll_interval{0, 200'000'000};
  while (simulator.Serving()) {
    if (sigtimedwait(&signals, nullptr, &poll_interval) > 0) {
      simulator.Stop();
      return 0;
    }
  }
  simulator.Stop();
  std::fprintf(stderr, "palmsim: the line failed\n");
  return 1;
}
