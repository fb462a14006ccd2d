#include "options.h"

#include <charconv>

#include "filer.h"

namespace cli {
namespace {

bool ParseInt(const std::string& text, long* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

// Applies one option with its value; returns what is wrong, or an empty text.
std::string ApplyOption(const std::string& name, const std::string& value, CliOptions& o) {
  if (name == "--port") {
    long n = 0;
    if (!ParseInt(value, &n) || n < 1 || n > 4)
      return "The port must be 1, 2, 3 or 4 (COM1 to COM4), not \"" + value + "\"";
    o.port = static_cast<int>(n);
  } else if (name == "--device") {
    if (value.empty()) return "The device path is empty";
    o.device = value;
  } else if (name == "--baud") {
    long rate = 0;
    bool found = false;
    if (ParseInt(value, &rate)) {
      for (size_t i = 0; i < filer::BaudTable.size(); ++i) {
        if (filer::BaudTable[i] == static_cast<unsigned long>(rate)) {
          o.baud_index = static_cast<uint16_t>(i);
          found = true;
        }
      }
    }
    if (!found)
      return "The baud rate must be one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, "
             "115200, not \"" +
             value + "\"";
  } else if (name == "--trace") {
    if (value.empty()) return "The trace file name is empty";
    o.trace_file = value;
  }
  return {};
}

bool TakesValue(const std::string& name) {
  return name == "--port" || name == "--device" || name == "--baud" || name == "--trace";
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  CliOptions& o = parsed.options;
  bool options_ended = false;
  std::vector<std::string> positional;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    bool has_value = false;
    if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    if (!TakesValue(name)) {
      parsed.error = "Unknown option " + name;
      return parsed;
    }
    if (!has_value) {
      if (i + 1 >= args.size()) {
        parsed.error = "The option " + name + " needs a value";
        return parsed;
      }
      value = args[++i];
    }
    parsed.error = ApplyOption(name, value, o);
    if (!parsed.error.empty()) return parsed;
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
