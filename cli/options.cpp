/*
 * Turns the argument list into a CliOptions, and holds the two usage texts. ParseCommandLine
 * builds one option table, lets cmdline::ReadOptions walk the arguments, and stores each option
 * through a callback that tells options apart by their position in that table; what is left over
 * becomes the command and its arguments. The caller has to test the error text before using the
 * options. Whether a command takes a given option is left to RunCli, which reads the flags
 * gathered in copy_options.
 */
#include "options.h"

#include "platform_paths.h"

namespace cli {

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  // An alias into the result, so what the callback stores before an error stays in parsed.options
  // and goes back to the caller with it.
  CliOptions& o = parsed.options;
  // The link options, then --help and --version, then the options of sync.
  std::vector<cmdline::Option> table = cmdline::LinkOptionTable();
  // Taking the size just before a push_back gives the index the new entry will get, which is the
  // number the callback compares. With five link options in front, help would be 5, version 6,
  // dry_run 7 and recursive 10, so link options can be added without touching this code.
  const size_t help = table.size();
  table.push_back({"help", 'h', false});
  const size_t version = table.size();
  table.push_back({"version", 0, false});
  const size_t dry_run = table.size();
  table.push_back({"dry-run", 0, false});
  // These two entries have no index variable of their own: the callback knows them as dry_run + 1
  // and dry_run + 2. An entry put between them and dry-run, or a swap of the two, would make one
  // option act as another.
  table.push_back({"delete", 0, false});
  table.push_back({"prefer", 0, true});
  const size_t recursive = table.size();
  table.push_back({"recursive", 'r', false});
  const size_t no_clobber = table.size();
  table.push_back({"no-clobber", 'n', false});
  const size_t retries = table.size();
  table.push_back({"retries", 0, true});
  const size_t force_delete = table.size();
  table.push_back({"force-delete", 0, false});
  std::vector<std::string> positional;
  parsed.error = cmdline::ReadOptions(
      args, table,
      [&](size_t index, const std::string& value) -> std::string {
        if (index == help) {
          o.help = true;
          return {};
        }
        if (index == version) {
          o.version = true;
          return {};
        }
        if (index == dry_run) {
          o.dry_run = true;
          // Recorded apart from the value, so RunCli can refuse an option that the command does
          // not take; its test is copy_options & ~command->copy_options.
          o.copy_options |= kDryRunOption;
          return {};
        }
        if (index == dry_run + 1) {
          o.allow_delete = true;
          o.copy_options |= kDeleteOption;
          return {};
        }
        if (index == dry_run + 2) {
          // The comparison is exact, so "Newer" or an empty value is refused, and an empty
          // o.prefer keeps meaning that the option was not given.
          if (value != "local" && value != "remote" && value != "newer")
            return "--prefer takes local, remote or newer, not \"" + value + "\"";
          o.prefer = value;
          o.copy_options |= kPreferOption;
          return {};
        }
        if (index == recursive) {
          o.recursive = true;
          o.copy_options |= kRecursiveOption;
          return {};
        }
        if (index == no_clobber) {
          o.no_clobber = true;
          o.copy_options |= kNoClobberOption;
          return {};
        }
        if (index == force_delete) {
          o.force_delete = true;
          o.copy_options |= kForceDeleteOption;
          return {};
        }
        if (index == retries) {
          // Exactly one digit passes, so "10", "-1" and "" are refused and the subtraction below
          // gives 0 to 9, such as '7' - '0' = 7.
          if (value.size() != 1 || value[0] < '0' || value[0] > '9')
            return "Invalid retry count \"" + value + "\" (0 to 9)";
          o.retries = value[0] - '0';
          // Set even for --retries 2, which equals the default; the value alone could not show
          // that the option was given.
          o.copy_options |= kRetriesOption;
          return {};
        }
        // Indexes that reach this point belong to the link options, which stand first in the table
        // and so keep the positions LinkOptionTable gave them.
        return cmdline::ApplyLinkOption(index, value, o);
      },
      &positional);
  // Leaves before the positionals are looked at, so after an option error command and args are
  // still empty.
  if (!parsed.error.empty()) return parsed;

  if (!positional.empty()) {
    // For get A.TXT B.TXT out the command is get and args holds the other three; a lone ping
    // leaves args empty.
    o.command = positional.front();
    o.args.assign(positional.begin() + 1, positional.end());
  } else if (!o.help && !o.version) {
    parsed.error = "No command given";
  }
  return parsed;
}

// Written by hand beside the help text below, so a new command or option has to be added to both.
std::string ShortUsage() {
  return "Usage: parlane-cli [--port N | --device PATH] [--baud RATE] [--trace FILE] COMMAND "
         "[ARGS]\n"
         "Commands: ping, ls [-r] DIR, get [-r] [-n] [--retries N] REMOTE... [LOCAL],\n"
         "  put [-r] [-n] [--retries N] LOCAL... DIR, rm PATH, mkdir PATH,\n"
         "  sync [--dry-run] [--prefer local|remote|newer] [--delete [--force-delete]]\n"
         "       [--retries N] LOCALDIR REMOTEDIR, ports\n"
         "Run 'parlane-cli --help' for more.\n";
}

// The first literal becomes a std::string so that + can join the device names, which come from
// DefaultPortDevices and need at least four entries. The defaults and exit codes quoted are plain
// text: a change of CliOptions::retries, for one, has to be repeated here.
std::string FullUsage() {
  return std::string(
             "Usage: parlane-cli [--port N | --device PATH] [--baud RATE] [--trace FILE] COMMAND "
             "[ARGS]\n"
             "\n"
             "Talks to the palmtop's file server over a serial cable.\n"
             "\n"
             "Commands:\n"
             "  ping                connect to the palmtop and hang up\n"
             "  ls [-r] DIR         list a remote directory (C:\\ or C:\\DATA), one entry a line:\n"
             "                      name, size, date, HSRA attributes, dir or file "
             "(tab-separated);\n"
             "                      with -r the whole tree, each path relative to DIR\n"
             "  get REMOTE [LOCAL]  copy a remote file to LOCAL (default: its name, here);\n"
             "                      an existing directory LOCAL receives it under its own name\n"
             "  get [-r] [-n] [--retries N] REMOTE... LOCAL\n"
             "                      copy several remote files, a DOS wildcard in the last part\n"
             "                      (C:\\DATA\\*.TXT) or with -r whole directories (C:\\ the "
             "whole\n"
             "                      drive) into the existing local directory LOCAL; received\n"
             "                      files keep the palmtop's date and time\n"
             "  put [-r] [-n] [--retries N] LOCAL... DIR\n"
             "                      copy local files, with -r directories with their trees, into\n"
             "                      the remote directory DIR; a name DOS cannot keep is mapped to\n"
             "                      one it can, shown as \"name -> NAME\"; the palmtop gives the\n"
             "                      files its own date (the link carries none)\n"
             "  rm PATH             delete a remote file or an empty remote directory\n"
             "  mkdir PATH          make a remote directory\n"
             "  sync LOCALDIR REMOTEDIR\n"
             "                      make both directories hold the same files: what changed on\n"
             "                      one side since the last sync is copied to the other, a file\n"
             "                      changed on both sides is a conflict left alone; the plan is\n"
             "                      shown first; the state agreed is kept in "
             "LOCALDIR/.parlane-sync\n"
             "      --dry-run       show the plan and change nothing\n"
             "      --prefer local|remote|newer\n"
             "                      settle conflicts: the PC's copy, the palmtop's, or the newer\n"
             "      --delete        carry a file deleted on one side over to the other (without\n"
             "                      it the file is kept and reported); a run that would delete\n"
             "                      more than half of the files recorded on one side, or all\n"
             "                      of a directory's (5 or more), stops before deleting anything\n"
             "      --force-delete  carry out such a run all the same\n"
             "  ports               list the serial devices found on this machine, one a line,\n"
             "                      with the COM ports the settings map to each (tab-separated)\n"
             "\n"
             "Options:\n"
             "  --port N            the serial port, 1 to 4 for COM1 to COM4 (default 1); its\n"
             "                      device is the one the [Ports] section of Parlane.ini names,\n"
             "                      as in the window, else ") +
         filer::DefaultPortDevices()[0] + " to " + filer::DefaultPortDevices()[3] +
         "\n"
         "  --device PATH       the device opened for that port, whatever the settings say\n"
         "  --baud RATE         1200, 2400, 4800, 9600, 19200, 38400 (default), 57600 or\n"
         "                      115200\n"
         "  --trace FILE        write a trace of the serial traffic into FILE\n"
         "  --codepage N        the code page of the palmtop's names: 437, 850, 852, 860,\n"
         "                      863, 865 or 866 (default: CodePage in Parlane.ini, else 437)\n"
         "  -r, --recursive     copy (or list) directories with their whole trees\n"
         "  -n, --no-clobber    leave an existing destination file alone (reported as\n"
         "                      skipped)\n"
         "  --retries N         copy a file the link broke again, up to N more times (0-9,\n"
         "                      default 2)\n"
         "  --help              show this text\n"
         "  --version           show the program's name and version\n"
         "\n"
         "A copy of several files ends with a summary on standard output:\n"
         "  N copied, M skipped, K failed, B bytes in S s\n"
         "\n"
         "Exit status: 0 done, 1 the command (or one file of a batch) failed, 2 wrong usage,\n"
         "130 a transfer stopped by Ctrl-C.\n";
}

}  // namespace cli
