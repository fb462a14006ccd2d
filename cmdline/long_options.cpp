#include "long_options.h"

#include <getopt.h>

#include <mutex>

namespace cmdline {
namespace {

// getopt_long reports a long option by this value plus its index in the table, so that
// it cannot be mistaken for a letter, for 1 (an operand), '?' or ':'.
constexpr int kLongBase = 0x100;

// The table index of what getopt_long returned (or put in optopt); false for none.
bool IndexOf(int code, const std::vector<Option>& options, size_t* index) {
  if (code >= kLongBase) {
    *index = static_cast<size_t>(code - kLongBase);
    return *index < options.size();
  }
  for (size_t i = 0; i < options.size(); ++i) {
    if (code != 0 && options[i].letter == code) {
      *index = i;
      return true;
    }
  }
  return false;
}

// True when a long option was written out in full, as "--name" or "--name=VALUE".
bool WrittenInFull(const std::string& written, const char* name) {
  const std::string full = std::string("--") + name;
  return written.compare(0, written.find('='), full) == 0;
}

}  // namespace

std::vector<Item> ReadCommandLine(const std::vector<std::string>& args,
                                  const std::vector<Option>& options) {
  // getopt_long keeps its place in globals: one reading at a time.
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);

  // "-" first: operands come back in their place as code 1, whatever POSIXLY_CORRECT
  // says; ":" next: a missing value comes back as ':' rather than '?'.
  std::string letters = "-:";
  std::vector<::option> longs;
  for (size_t i = 0; i < options.size(); ++i) {
    const int has_arg = options[i].takes_value ? required_argument : no_argument;
    longs.push_back({options[i].name, has_arg, nullptr, kLongBase + static_cast<int>(i)});
    if (options[i].letter != 0) {
      letters += options[i].letter;
      if (options[i].takes_value) letters += ':';
    }
  }
  longs.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> line;
  line.reserve(args.size() + 1);
  line.emplace_back("program");
  line.insert(line.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : line) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(line.size());

  std::vector<Item> items;
  ::opterr = 0;
  ::optind = 0;  // glibc: start afresh
  for (;;) {
    const int at = ::optind == 0 ? 1 : ::optind;  // the argument being read
    const std::string written = at < argc ? args[static_cast<size_t>(at - 1)] : std::string();
    const int code = ::getopt_long(argc, argv.data(), letters.c_str(), longs.data(), nullptr);
    Item item;
    item.written = written;
    if (code == -1) {
      // Reading stops at the end of the line or at a "--" that starts an argument.
      if (at < argc && written == "--") {
        item.kind = Item::Kind::kEndOfOptions;
        items.push_back(item);
      }
      break;
    }
    if (code == 1) {
      item.kind = Item::Kind::kOperand;
      item.value = ::optarg;
      items.push_back(item);
      continue;
    }
    const int which = code == '?' || code == ':' ? ::optopt : code;
    if (code == '?' || !IndexOf(which, options, &item.index) ||
        (written.rfind("--", 0) == 0 && !WrittenInFull(written, options[item.index].name))) {
      item.kind = Item::Kind::kUnknown;
      items.push_back(item);
      return items;
    }
    // A value given to an option that takes none (--help=yes): glibc answers '?', the BSD
    // getopt_long of mingw-w64 ':', as for a missing value.
    if (code == ':' && !options[item.index].takes_value) {
      item.kind = Item::Kind::kUnknown;
      items.push_back(item);
      return items;
    }
    if (code == ':') {
      item.kind = Item::Kind::kMissingValue;
      items.push_back(item);
      return items;
    }
    item.kind = Item::Kind::kOption;
    if (options[item.index].takes_value) item.value = ::optarg;
    items.push_back(item);
  }
  // What follows "--" is left for the caller as operands.
  for (int i = ::optind; i < argc; ++i) {
    Item item;
    item.value = item.written = args[static_cast<size_t>(i - 1)];
    items.push_back(item);
  }
  return items;
}

std::string OptionName(const Item& item, const std::vector<Option>& options) {
  if (item.kind == Item::Kind::kOption || item.kind == Item::Kind::kMissingValue) {
    const Option& option = options[item.index];
    if (item.written.rfind("--", 0) == 0) return std::string("--") + option.name;
  }
  return item.written.rfind("--", 0) == 0 ? item.written.substr(0, item.written.find('='))
                                          : item.written;
}

}  // namespace cmdline

namespace cmdline {

std::string ReadOptions(const std::vector<std::string>& args, const std::vector<Option>& options,
                        const std::function<std::string(size_t, const std::string&)>& apply,
                        std::vector<std::string>* operands) {
  for (const Item& item : ReadCommandLine(args, options)) {
    switch (item.kind) {
      case Item::Kind::kOperand:
        operands->push_back(item.value);
        break;
      case Item::Kind::kEndOfOptions:
        break;
      case Item::Kind::kUnknown:
        return "Unknown option " + OptionName(item, options);
      case Item::Kind::kMissingValue:
        return "The option " + OptionName(item, options) + " needs a value";
      case Item::Kind::kOption:
        if (std::string error = apply(item.index, item.value); !error.empty()) return error;
        break;
    }
  }
  return {};
}

}  // namespace cmdline
