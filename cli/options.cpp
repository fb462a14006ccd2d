#include "options.h"

namespace cli {

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  CliOptions& o = parsed.options;
  // The link options, then --help and --version, then the options of sync.
  std::vector<cmdline::Option> table = cmdline::LinkOptionTable();
  const size_t help = table.size();
  table.push_back({"help", 'h', false});
  const size_t version = table.size();
  table.push_back({"version", 0, false});
  const size_t dry_run = table.size();
  table.push_back({"dry-run", 0, false});
  table.push_back({"delete", 0, false});
  table.push_back({"prefer", 0, true});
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
          return {};
        }
        if (index == dry_run + 1) {
          o.allow_delete = true;
          return {};
        }
        if (index == dry_run + 2) {
          if (value != "local" && value != "remote" && value != "newer")
            return "--prefer takes local, remote or newer, not \"" + value + "\"";
          o.prefer = value;
          return {};
        }
        return cmdline::ApplyLinkOption(index, value, o);
      },
      &positional);
  if (!parsed.error.empty()) return parsed;

  if (!positional.empty()) {
    o.command = positional.front();
    o.args.assign(positional.begin() + 1, positional.end());
  } else if (!o.help && !o.version) {
    parsed.error = "No command given";
  }
  return parsed;
}

std::string ShortUsage() {
  return "Usage: parlane-cli [--port N | --device PATH] [--baud RATE] [--trace FILE] COMMAND "
         "[ARGS]\n"
         "Commands: ping, ls DIR, get REMOTE [LOCAL], put LOCAL DIR, rm PATH, mkdir PATH,\n"
         "  sync [--dry-run] [--prefer local|remote|newer] [--delete] LOCALDIR REMOTEDIR\n"
         "Run 'parlane-cli --help' for more.\n";
}

std::string FullUsage() {
  return "Usage: parlane-cli [--port N | --device PATH] [--baud RATE] [--trace FILE] COMMAND "
         "[ARGS]\n"
         "\n"
         "Talks to the palmtop's file server over a serial cable.\n"
         "\n"
         "Commands:\n"
         "  ping                connect to the palmtop and hang up\n"
         "  ls DIR              list a remote directory (C:\\ or C:\\DATA), one entry a line:\n"
         "                      name, size, date, HSRA attributes, dir or file (tab-separated)\n"
         "  get REMOTE [LOCAL]  copy a remote file to LOCAL (default: its name, here);\n"
         "                      an existing directory LOCAL receives it under its own name\n"
         "  put LOCAL DIR       copy a local file into the remote directory DIR\n"
         "  rm PATH             delete a remote file or an empty remote directory\n"
         "  mkdir PATH          make a remote directory\n"
         "  sync LOCALDIR REMOTEDIR\n"
         "                      make both directories hold the same files: what changed on\n"
         "                      one side since the last sync is copied to the other, a file\n"
         "                      changed on both sides is a conflict left alone; the plan is\n"
         "                      shown first; the state agreed is kept in LOCALDIR/.parlane-sync\n"
         "      --dry-run       show the plan and change nothing\n"
         "      --prefer local|remote|newer\n"
         "                      settle conflicts: the PC's copy, the palmtop's, or the newer\n"
         "      --delete        carry a file deleted on one side over to the other (without\n"
         "                      it the file is kept and reported)\n"
         "\n"
         "Options:\n"
         "  --port N       the serial port, 1 to 4 for COM1 to COM4 (default 1)\n"
         "  --device PATH  the device opened for that port (default /dev/ttyS0 to /dev/ttyS3)\n"
         "  --baud RATE    1200, 2400, 4800, 9600, 19200, 38400 (default), 57600 or 115200\n"
         "  --trace FILE   write a trace of the serial traffic into FILE\n"
         "  --help         show this text\n"
         "  --version      show the program's name and version\n"
         "\n"
         "Exit status: 0 done, 1 the command failed, 2 wrong usage, 130 a transfer stopped\n"
         "by Ctrl-C.\n";
}

}  // namespace cli
