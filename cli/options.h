// The command line of parlane-cli: the link options shared by every command, then the
// command's name and its arguments. Parsing only checks the options; the runner checks
// the command name and how many arguments it takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct CliOptions {
  int port = 1;                   // 1..4 stand for COM1..COM4
  std::string device;             // when set, the device opened for that port
  uint16_t baud_index = 5;        // into filer::BaudTable (5: 38400 bit/s)
  std::string trace_file;         // when set, the serial traffic is traced into it
  bool help = false;              // --help was given
  std::string command;            // the first argument that is not an option
  std::vector<std::string> args;  // the arguments after the command
};

struct ParsedCommandLine {
  CliOptions options;
  std::string error;  // empty when the line is well formed; otherwise what is wrong
};

// Parses the arguments that follow the program name. Options may stand before or after
// the command, as "--port 2" or "--port=2"; "--" ends the options, so that a later
// argument starting with "--" is taken as it stands.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The short usage text shown after a usage error, and the full text of --help.
std::string ShortUsage();
std::string FullUsage();

}  // namespace cli
