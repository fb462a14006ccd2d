/*
 * Implements the console functions with POSIX calls, handing arguments on byte for byte and
 * leaving the output streams alone.
 */
#include <unistd.h>

#include <csignal>

#include "console.h"

namespace cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool ErrorsGoToTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void PrepareConsole() {}

}  // namespace cli
