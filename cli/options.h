// The command line of parlane-cli: the link options shared by every command, then the
// command's name and its arguments. Parsing only checks the options; the runner checks
// the command name and how many arguments it takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link_options.h"

namespace cli {

// The options of the commands that copy or list many files or synchronise; each
// command says which of them it takes.
enum CopyOption : unsigned {
  kRecursiveOption = 1,     // -r, --recursive
  kNoClobberOption = 2,     // -n, --no-clobber
  kRetriesOption = 4,       // --retries N
  kDryRunOption = 8,        // --dry-run
  kDeleteOption = 16,       // --delete
  kPreferOption = 32,       // --prefer local|remote|newer
  kForceDeleteOption = 64,  // --force-delete
};

// The link options (port, device, speed, trace) and the command.
struct CliOptions : cmdline::LinkOptions {
  bool help = false;     // --help was given
  bool version = false;  // --version was given
  // sync: --dry-run, --delete and --prefer local|remote|newer (empty when not given).
  bool dry_run = false;
  bool allow_delete = false;
  bool force_delete = false;  // sync: deletions past the run's cap are carried out
  std::string prefer;
  bool recursive = false;         // -r: directories with their trees
  bool no_clobber = false;        // -n: an existing destination file is skipped
  int retries = 2;                // --retries: more tries of a file the link broke, 0..9
  unsigned copy_options = 0;      // the CopyOption flags given on the line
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
