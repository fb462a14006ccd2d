/*
 * Turns the program's arguments into a CommandLine and supplies the usage and help texts. The
 * option table tells the reader which options exist and which take a value; each option read
 * carries its place in that table, which selects the case that checks and stores it. Checks of
 * single options run as they are met, and those across options run after the last. The first fault
 * ends the parse, and what was stored until then stays in place, so the result counts only when
 * the parse returns true.
 */
#include "command_line.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>

#include "code_page_tables.h"
#include "long_options.h"

namespace palmsim {
namespace {

// Takes an unsigned decimal number that fills the whole text. "12x" fails because the parse stops
// before the end, "-1" because no sign is accepted, and "4294967296" because it does not fit 32
// bits. The value may be changed even on failure: "12x" leaves 12 in it.
bool ParseNumber(const std::string& text, uint32_t* value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// stat follows links, so a link to a directory passes; a path that cannot be looked at does not.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The options in the order of OptionTable(), which names them on the line.
enum class OptionId {
  // Values count from 0 and are matched to the table's rows by position alone, so an option added
  // or moved here must be added or moved there at the same place.
  kHelp,
  kVersion,
  kPty,
  kDevice,
  kDrive,
  kBaud,
  kSeed,
  kDropReply,
  kCorruptReply,
  kGarbage,
  kSilent,
  kVerbose,
  kCodePage,
};

const std::vector<cmdline::Option>& OptionTable() {
  // Each row holds the long name, the one-letter form (0 for none) and whether a value follows.
  static const std::vector<cmdline::Option> table = {
      {"help", 'h', false},  {"version", 0, false},   {"pty", 0, true},
      {"device", 0, true},   {"drive", 0, true},      {"baud", 0, true},
      {"seed", 0, true},     {"drop-reply", 0, true}, {"corrupt-reply", 0, true},
      {"garbage", 0, true},  {"silent", 0, false},    {"verbose", 0, false},
      {"codepage", 0, true},
  };
  return table;
}

}  // namespace

std::string UsageText() {
  return "usage: palmsim (--pty LINK | --device PATH) --drive C=DIR [--drive D=DIR...]\n"
         "               [--baud N] [--codepage N] [--seed N] [--drop-reply N]\n"
         "               [--corrupt-reply N] [--garbage N] [--silent] [--verbose]\n"
         "       palmsim --help | --version\n";
}

std::string HelpText() {
  // The usage lines are shared with the short text, but the defaults, code pages and status
  // numbers are written out by hand and must be changed together with the code they describe.
  return "palmsim: plays the palmtop's file server at the far end of a serial line.\n\n" +
         UsageText() +
         "\n"
         "Line:\n"
         "  --pty LINK        create a pseudo-terminal and make LINK a symbolic link to it\n"
         "                    (an old link at LINK is replaced; LINK is removed at the end)\n"
         "  --device PATH     serve a serial device (raw, 8 data bits, 2 stop bits)\n"
         "  --baud N          with --pty: pace replies as a cable at N bit/s, 11 bits a\n"
         "                    byte; with --device: the line speed (default 38400)\n\n"
         "Drives:\n"
         "  --drive X=DIR     serve host directory DIR as drive X (A to F; repeatable).\n"
         "                    Paths never leave DIR; names are shown in DOS 8.3 form,\n"
         "                    upper case; host names that do not fit 8.3 are not listed.\n"
         "  --codepage N      the code page DOS keeps names in: 437 (default), 850, 852,\n"
         "                    860, 863, 865 or 866. Host names are UTF-8 and are shown in\n"
         "                    it; one it cannot hold is not listed.\n\n"
         "Link faults (each reply draws from one generator, reproducible by its seed):\n"
         "  --seed N          seed of the fault generator (default 1)\n"
         "  --drop-reply N    one reply in N is not sent\n"
         "  --corrupt-reply N one reply in N has one bit flipped\n"
         "  --garbage N       one reply in N is preceded by 1 to 16 random bytes\n"
         "  --silent          read every request, answer none\n\n"
         "Other:\n"
         "  --verbose         one line a request on standard error\n"
         "  --help            this text\n"
         "  --version         the program's name and version\n\n"
         "Status byte of a reply (0 or a DOS error number):\n"
         "   0  success\n"
         "   1  invalid function (codes 8 and 14 are answered, not carried out)\n"
         "   2  file not found\n"
         "   3  path not found (a directory of the path is missing, or a name DOS refuses)\n"
         "   5  access denied (read-only file, directory not empty, name already taken)\n"
         "   6  invalid handle (block or close request without an open file)\n"
         "  15  invalid drive (the drive is not served, or the path names none)\n"
         "  18  no more files (the search has nothing more to deliver)\n"
         "  29  write fault (the host kept only part of a block, e.g. a full disk)\n"
         "  30  read fault\n\n"
         "A request repeating the count and function code of the one just answered is a\n"
         "retransmission: it gets the same reply again and is not carried out twice.\n"
         "On start palmsim prints \"palmsim: serving LINK -> DEVICE\"; it ends on SIGINT or\n"
         "SIGTERM. Exit status: 0 after a clean end, 1 when the line fails, 2 for wrong usage.\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* command_line,
                      std::string* error) {
  // Values go straight into the caller's object: an option not given leaves what was there, and a
  // repeated one overwrites the earlier, except for a drive letter already taken.
  Options& options = command_line->options;
  for (const cmdline::Item& item : cmdline::ReadCommandLine(args, OptionTable())) {
    const std::string& arg = item.written;
    if (item.kind == cmdline::Item::Kind::kMissingValue) {
      *error = cmdline::OptionName(item, OptionTable()) + " needs a value";
      return false;
    }
    if (item.kind != cmdline::Item::Kind::kOption) {
      *error = "unknown option: " + arg;
      return false;
    }
    const std::string name = cmdline::OptionName(item, OptionTable());
    const std::string& text = item.value;
    // Reads this option's value into out, or sets the error under the option's name. With positive
    // set, 0 is refused too, as "one reply in 0" has no meaning; a seed of 0 is accepted.
    const auto number = [&](uint32_t* out, bool positive) {
      if (!ParseNumber(text, out) || (positive && *out == 0)) {
        *error = name + ": not a " + (positive ? "positive " : "") + "number: " + text;
        return false;
      }
      return true;
    };
    switch (static_cast<OptionId>(item.index)) {
      case OptionId::kHelp:
        command_line->help = true;
        break;
      case OptionId::kVersion:
        command_line->version = true;
        break;
      case OptionId::kPty:
        command_line->pty_link = text;
        break;
      case OptionId::kDevice:
        command_line->device = text;
        break;
      case OptionId::kDrive: {
        // Needs a letter, '=' and at least one more character: "C=" is too short and gives '\0',
        // which the range test below refuses as it does 'G'.
        char letter = text.size() >= 3 && text[1] == '=' ? text[0] : '\0';
        // Folding the case before the lookup below lets "c=DIR" after "C=DIR" be caught as the
        // same drive.
        if (letter >= 'a' && letter <= 'f') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'F') {
          *error = "--drive takes X=DIR with X from A to F: " + text;
          return false;
        }
        const std::string dir = text.substr(2);
        if (!IsDirectory(dir)) {
          *error = "--drive " + text + ": not a directory";
          return false;
        }
        if (options.drives.count(letter)) {
          *error = std::string("drive ") + letter + " given twice";
          return false;
        }
        options.drives[letter] = dir;
        break;
      }
      case OptionId::kBaud:
        if (!number(&options.baud, true)) return false;
        break;
      case OptionId::kSeed:
        if (!number(&options.faults.seed, false)) return false;
        break;
      case OptionId::kDropReply:
        if (!number(&options.faults.drop_reply_one_in, true)) return false;
        break;
      case OptionId::kCorruptReply:
        if (!number(&options.faults.corrupt_reply_one_in, true)) return false;
        break;
      case OptionId::kGarbage:
        if (!number(&options.faults.garbage_one_in, true)) return false;
        break;
      case OptionId::kSilent:
        options.faults.silent = true;
        break;
      case OptionId::kVerbose:
        options.log_requests = true;
        break;
      case OptionId::kCodePage: {
        uint32_t page = 0;
        // Only a number that parsed is looked up. The pages in the message are fixed text, to be
        // kept in step with the tables.
        if (!ParseNumber(text, &page) || !filer::FindCodePageTable(static_cast<int>(page))) {
          *error = "--codepage takes 437, 850, 852, 860, 863, 865 or 866, not " + text;
          return false;
        }
        options.code_page = static_cast<int>(page);
        break;
      }
    }
  }
  // Help and version need neither a line nor a drive, so they skip the checks below; a faulty
  // option anywhere among the arguments has already failed the parse by now.
  if (command_line->help || command_line->version) return true;
  // The two tests are equal when both texts are empty or both are filled, so one comparison
  // refuses none and both.
  if (command_line->pty_link.empty() == command_line->device.empty()) {
    *error = "give exactly one of --pty LINK and --device PATH";
    return false;
  }
  if (options.drives.empty()) {
    *error = "give at least one --drive X=DIR";
    return false;
  }
  return true;
}

}  // namespace palmsim
