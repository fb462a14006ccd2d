#include "options.h"

#include <charconv>

#include "filer.h"
#include "long_options.h"

namespace cli {
namespace {

bool ParseInt(const std::string& text, long* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

// An option the command line accepts, and how its value enters the options; apply
// returns what is wrong with the value, or an empty text. A new option is one more row.
struct OptionRule {
  cmdline::Option option;
  std::string (*apply)(const std::string& value, CliOptions& o);
};

const std::vector<OptionRule> kRules = {
    {{"port", 0, true},
     [](const std::string& value, CliOptions& o) -> std::string {
       long n = 0;
       if (!ParseInt(value, &n) || n < 1 || n > 4)
         return "The port must be 1, 2, 3 or 4 (COM1 to COM4), not \"" + value + "\"";
       o.port = static_cast<int>(n);
       return {};
     }},
    {{"device", 0, true},
     [](const std::string& value, CliOptions& o) -> std::string {
       if (value.empty()) return "The device path is empty";
       o.device = value;
       return {};
     }},
    {{"baud", 0, true},
     [](const std::string& value, CliOptions& o) -> std::string {
       long rate = 0;
       if (ParseInt(value, &rate)) {
         for (size_t i = 0; i < filer::BaudTable.size(); ++i) {
           if (filer::BaudTable[i] == static_cast<unsigned long>(rate)) {
             o.baud_index = static_cast<uint16_t>(i);
             return {};
           }
         }
       }
       return "The baud rate must be one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, "
              "115200, not \"" +
              value + "\"";
     }},
    {{"trace", 0, true},
     [](const std::string& value, CliOptions& o) -> std::string {
       if (value.empty()) return "The trace file name is empty";
       o.trace_file = value;
       return {};
     }},
    {{"help", 'h', false},
     [](const std::string&, CliOptions& o) -> std::string {
       o.help = true;
       return {};
     }},
};

std::vector<cmdline::Option> OptionTable() {
  std::vector<cmdline::Option> table;
  for (const OptionRule& rule : kRules) table.push_back(rule.option);
  return table;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  CliOptions& o = parsed.options;
  const std::vector<cmdline::Option> table = OptionTable();
  std::vector<std::string> positional;

  for (const cmdline::Item& item : cmdline::ReadCommandLine(args, table)) {
    switch (item.kind) {
      case cmdline::Item::Kind::kOperand:
        positional.push_back(item.value);
        break;
      case cmdline::Item::Kind::kEndOfOptions:
        break;
      case cmdline::Item::Kind::kUnknown:
        parsed.error = "Unknown option " + cmdline::OptionName(item, table);
        return parsed;
      case cmdline::Item::Kind::kMissingValue:
        parsed.error = "The option " + cmdline::OptionName(item, table) + " needs a value";
        return parsed;
      case cmdline::Item::Kind::kOption:
        parsed.error = kRules[item.index].apply(item.value, o);
        if (!parsed.error.empty()) return parsed;
        break;
    }
  }

  if (!positional.empty()) {
    o.command = positional.front();
    o.args.assign(positional.begin() + 1, positional.end());
  } else if (!o.help) {
    parsed.error = "No command given";
  }
  return parsed;
}

std::string ShortUsage() {
  return "Usage: parlane-cli [--port N | --device PATH] [--baud RATE] [--trace FILE] COMMAND "
         "[ARGS]\n"
         "Commands: ping, ls DIR, get REMOTE [LOCAL], put LOCAL DIR, rm PATH, mkdir PATH\n"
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
         "\n"
         "Options:\n"
         "  --port N       the serial port, 1 to 4 for COM1 to COM4 (default 1)\n"
         "  --device PATH  the device opened for that port (default /dev/ttyS0 to /dev/ttyS3)\n"
         "  --baud RATE    1200, 2400, 4800, 9600, 19200, 38400 (default), 57600 or 115200\n"
         "  --trace FILE   write a trace of the serial traffic into FILE\n"
         "  --help         show this text\n"
         "\n"
         "Exit status: 0 done, 1 the command failed, 2 wrong usage, 130 a transfer stopped\n"
         "by Ctrl-C.\n";
}

}  // namespace cli
