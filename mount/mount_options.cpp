#include "mount_options.h"

namespace mount {
namespace {

// The mount's options after the link options, in the order of the table.
enum OwnOption { kForeground, kFuseOption, kHelp, kVersion };
const std::vector<cmdline::Option> kOwnOptions = {
    {"foreground", 'f', false}, {"option", 'o', true}, {"help", 'h', false}, {"version", 0, false}};

}  // namespace

ParsedMountLine ParseMountLine(const std::vector<std::string>& args) {
  ParsedMountLine parsed;
  MountOptions& o = parsed.options;
  std::vector<cmdline::Option> table = cmdline::LinkOptionTable();
  const size_t own = table.size();
  table.insert(table.end(), kOwnOptions.begin(), kOwnOptions.end());
  std::vector<std::string> positional;
  parsed.error = cmdline::ReadOptions(
      args, table,
      [&](size_t index, const std::string& value) -> std::string {
        if (index < own) return cmdline::ApplyLinkOption(index, value, o);
        switch (static_cast<OwnOption>(index - own)) {
          case kForeground:
            o.foreground = true;
            break;
          case kFuseOption:
            if (value.empty()) return "The option -o needs a value";
            o.fuse_options.push_back(value);
            break;
          case kHelp:
            o.help = true;
            break;
          case kVersion:
            o.version = true;
            break;
        }
        return {};
      },
      &positional);
  if (!parsed.error.empty() || o.help || o.version) return parsed;
  if (positional.size() != 1) {
    parsed.error = positional.empty() ? "No mount point given" : "More than one mount point given";
    return parsed;
  }
  o.mountpoint = positional[0];
  return parsed;
}

std::string MountUsage() {
  return "Usage: parlane-mount [--port N | --device PATH] [--baud RATE] [--trace FILE] [-f]\n"
         "                     [-o OPTION] MOUNTPOINT\n"
         "\n"
         "Shows the palmtop's drives as folders under MOUNTPOINT. Unmount with\n"
         "'fusermount3 -u MOUNTPOINT' (or Ctrl-C with -f).\n"
         "\n"
         "Options:\n"
         "  --port N       the serial port, 1 to 4 for COM1 to COM4 (default 1); the\n"
         "                 settings file's [Ports] table names its device\n"
         "  --device PATH  the device opened for that port\n"
         "  --baud RATE    1200, 2400, 4800, 9600, 19200, 38400 (default), 57600 or 115200\n"
         "  --trace FILE   write a trace of the serial traffic into FILE\n"
         "  -f, --foreground  stay in the foreground\n"
         "  -o OPTION      a FUSE mount option (such as allow_other)\n"
         "  --help         show this text\n"
         "  --version      show the program's name and version\n"
         "\n"
         "Exit status: 0 after a clean unmount, 1 when the link, the mount or the goodbye\n"
         "failed, 2 wrong usage.\n";
}

}  // namespace mount
