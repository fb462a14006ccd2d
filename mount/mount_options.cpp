/*
 * Turns the command line into a filled MountOptions or an error text. The link options and the
 * mount's own options are joined into one table, and a callback receives each option by its index
 * there: low indexes go to the shared link code, the rest to the switch. The rules on the mount
 * point are checked only after the options are read, because --help, --version and --pending do
 * without one.
 */
#include "mount_options.h"

namespace mount {
namespace {

// The mount's options after the link options, in the order of the table.
enum OwnOption { kForeground, kFuseOption, kHelp, kVersion, kCacheSize, kNames, kPending };
// The entries must stand in the order of OwnOption: the parser reports only an index, which is
// cast to that enum.
const std::vector<cmdline::Option> kOwnOptions = {
    {"foreground", 'f', false}, {"option", 'o', true}, {"help", 'h', false}, {"version", 0, false},
    {"cache-size", 0, true},    {"names", 0, true},    {"pending", 0, false}};

// A size in bytes, with K, M or G (powers of 1024) after the number.
bool ReadSize(const std::string& text, int64_t* size) {
  // Only leading digits count as the number, so "-5" and "K" have none and are refused. "256M"
  // splits into 256 and "M", giving 256 << 20 = 268435456. On failure *size keeps its earlier
  // value.
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 12) return false;
  int64_t value = std::stoll(text.substr(0, digits));
  const std::string unit = text.substr(digits);
  if (unit == "K" || unit == "k" || unit == "KiB")
    value <<= 10;
  else if (unit == "M" || unit == "MiB")
    value <<= 20;
  else if (unit == "G" || unit == "GiB")
    value <<= 30;
  else if (!unit.empty())
    return false;
  *size = value;
  return true;
}

}  // namespace

ParsedMountLine ParseMountLine(const std::vector<std::string>& args) {
  ParsedMountLine parsed;
  MountOptions& o = parsed.options;
  std::vector<cmdline::Option> table = cmdline::LinkOptionTable();
  // Number of link options, and so the index of the first own option. Were it 6, index 8 would
  // give 8 - 6 = 2, which is kHelp.
  const size_t own = table.size();
  table.insert(table.end(), kOwnOptions.begin(), kOwnOptions.end());
  std::vector<std::string> positional;
  // The callback answers an empty string for an accepted option and a message for a refused one.
  // The messages carry no full stop, since main adds it when printing.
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
            // Repeated -o options add up in the order given; Serve hands each one to FUSE behind
            // an -o of its own.
            o.fuse_options.push_back(value);
            break;
          case kHelp:
            o.help = true;
            break;
          case kVersion:
            o.version = true;
            break;
          case kCacheSize:
            if (!ReadSize(value, &o.cache_size))
              return "The cache size must be a number of bytes, with K, M or G after it, not \"" +
                     value + "\"";
            break;
          case kNames:
            if (value != "lower" && value != "upper")
              return "The names must be \"lower\" or \"upper\", not \"" + value + "\"";
            o.upper_names = value == "upper";
            break;
          case kPending:
            o.pending = true;
            break;
        }
        return {};
      },
      &positional);
  // An error goes before help and version, and these two go before the mount point checks, so
  // "--help" alone is a valid line.
  if (!parsed.error.empty() || o.help || o.version) return parsed;
  // Listing needs no mount, so a mount point given with it is refused rather than ignored.
  if (o.pending) {
    if (!positional.empty()) parsed.error = "--pending takes no mount point";
    return parsed;
  }
  if (positional.size() != 1) {
    parsed.error = positional.empty() ? "No mount point given" : "More than one mount point given";
    return parsed;
  }
  o.mountpoint = positional[0];
  return parsed;
}

// Written by hand, apart from the option table: a new option or a changed default has to be
// entered here as well.
std::string MountUsage() {
  return "Usage: parlane-mount [--port N | --device PATH] [--baud RATE] [--trace FILE] [-f]\n"
         "                     [-o OPTION] [--cache-size SIZE] [--names lower|upper] MOUNTPOINT\n"
         "       parlane-mount --pending\n"
         "\n"
         "Shows the palmtop's drives as folders under MOUNTPOINT. Unmount with\n"
         "'fusermount3 -u MOUNTPOINT' (or Ctrl-C with -f). Names the palmtop holds are\n"
         "shown in lower case; a file made or renamed through the mount keeps the name and\n"
         "time it was given (the palmtop holds an 8.3 name for it). Edits that could not\n"
         "be sent are kept in $XDG_STATE_HOME/parlane/mount/ and sent when the link is\n"
         "back, or at the next mount of the same device.\n"
         "\n"
         "Options:\n"
         "  --port N       the serial port, 1 to 4 for COM1 to COM4 (default 1); the\n"
         "                 settings file's [Ports] table names its device\n"
         "  --device PATH  the device opened for that port\n"
         "  --baud RATE    1200, 2400, 4800, 9600, 19200, 38400 (default), 57600 or 115200\n"
         "  --trace FILE   write a trace of the serial traffic into FILE\n"
         "  --codepage N   the code page of the palmtop's names (437, 850, 852, 860, 863,\n"
         "                 865, 866; default: CodePage in Parlane.ini, else 437)\n"
         "  -f, --foreground  stay in the foreground\n"
         "  -o OPTION      a FUSE mount option (such as allow_other)\n"
         "  --cache-size SIZE  bytes of palmtop files kept at hand (default 256M)\n"
         "  --names upper  show the palmtop's own names in upper case, as it lists them\n"
         "  --pending      list the edits not sent to a palmtop yet, and end\n"
         "  --help         show this text\n"
         "  --version      show the program's name and version\n"
         "\n"
         "Exit status: 0 after a clean unmount, 1 when the link, the mount or the goodbye\n"
         "failed, 2 wrong usage.\n";
}

}  // namespace mount
