// What every subcommand of parlane-cli is made of: a name, its synopsis, how many
// arguments it takes, and an execute function that works through a CommandContext.
// The context opens the link only when a command asks for it, so that a command can
// refuse its arguments before anything is sent.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "filer.h"
#include "link_settings.h"
#include "options.h"

namespace cli {

// How the process is attached, decided by the program's entry.
struct CliEnvironment {
  bool progress_bar = false;  // standard error is a terminal: draw the transfer's bar
  // The settings file whose [Ports] table maps the port numbers to devices; empty: none,
  // so that the default devices stand.
  std::string settings_file;
  // When set, the devices of COM1..COM4 where the settings are silent, in place of the
  // serial ports /dev/ttyS0 to /dev/ttyS3 (tests map them to paths that do not exist).
  std::optional<std::array<std::string, 4>> default_devices;
  // Where the serial devices are looked for (tests give a folder of their own).
  std::string device_root = "/dev";
};

// A command that failed in an ordinary way; the runner prints the message with a full
// stop and ends with exit_code.
class CommandError : public std::runtime_error {
 public:
  explicit CommandError(const std::string& message, int exit_code = 1)
      : std::runtime_error(message), exit_code_(exit_code) {}
  int exit_code() const { return exit_code_; }

 private:
  int exit_code_;
};

class CommandContext {
 public:
  CommandContext(const CliOptions& options, std::ostream& out, std::ostream& err,
                 const CliEnvironment& env);
  ~CommandContext();
  CommandContext(const CommandContext&) = delete;
  CommandContext& operator=(const CommandContext&) = delete;

  const std::vector<std::string>& args() const { return options_.args; }
  const CliOptions& options() const { return options_; }
  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }
  const CliEnvironment& env() const { return env_; }
  // The link's settings: the options over the settings file's [Ports] table over the
  // default devices (link_settings.h). Raises as reading the settings file does.
  frontend::LinkSettings LinkSettings() const;
  std::string PortName() const { return "COM" + std::to_string(options_.port); }
  uint32_t Baud() const { return filer::BaudTable[options_.baud_index]; }

  // The connected link: on the first call turns the trace on when asked for, opens the
  // port and performs the connect transaction. Raises as TFiler's SetPortParams and
  // Connect do, and EInOutError when the trace file cannot be created.
  filer::TFiler& Link();

  // Ends a command that ran to its end: hangs up a live link and closes the trace.
  // Raises what the hang-up or the closing raises.
  void Finish();
  // Ends a failed command without raising. After a failure of the link itself nothing
  // more is sent; otherwise the link is hung up as usual.
  void Abandon(bool link_failed);

 private:
  const CliOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  const CliEnvironment& env_;
  std::unique_ptr<filer::TFiler> filer_;
};

struct Command {
  std::string name;
  std::string synopsis;  // the name with its arguments, as the usage text shows them
  size_t min_args;
  size_t max_args;
  // Returns the exit status; raises CommandError or the link's exceptions.
  int (*execute)(CommandContext& context);
  unsigned copy_options = 0;  // the CopyOption flags the command takes
};

const Command& PingCommand();
const Command& LsCommand();
const Command& GetCommand();
const Command& PutCommand();
const Command& RmCommand();
const Command& MkdirCommand();
const Command& SyncCommand();
const Command& PortsCommand();

}  // namespace cli
