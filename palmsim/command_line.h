// The command line of the palmsim program: its options, their checks and the help text
// (which also lists what the status byte of a reply means).
#pragma once

#include <string>
#include <vector>

#include "simulator.h"

namespace palmsim {

struct CommandLine {
  Options options;
  std::string pty_link;  // --pty LINK
  std::string device;    // --device PATH
  bool help = false;
  bool version = false;  // --version
};

// Parses argv[1..]. Returns false with a one-line reason in *error for wrong usage.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* command_line,
                      std::string* error);

// The full --help text.
std::string HelpText();
// The short text shown with a usage error.
std::string UsageText();

}  // namespace palmsim
