// The whole of parlane-cli except the program's entry: parses the command line, runs one
// command and reports. Tests call it in-process and compare what it writes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "command.h"

namespace cli {

// args are the arguments after the program name. Writes the command's output to out and
// every message to err. Returns the exit status: 0 done, 1 failed (the message and a full
// stop on err), 2 wrong usage (the problem and a short usage text on err), 130 a transfer
// stopped by Ctrl-C.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& env = {});

}  // namespace cli
