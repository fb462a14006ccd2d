// Command lines in the GNU style, read with libc's getopt_long: long options as
// "--name VALUE" or "--name=VALUE", short ones as "-x" or "-x VALUE", options and operands
// in any order, and "--" ending the options so that what follows is taken as it stands.
// Unlike plain getopt_long, a long name matches only when written in full: "--dev" is not
// taken for "--device", so that a line means what it says.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace cmdline {

// One option a program accepts.
struct Option {
  const char* name;          // the long name without its dashes: "port"
  char letter = 0;           // the short form ('h' for -h), 0 for none
  bool takes_value = false;  // the option needs a value
};

// One thing found on the line, in the order of the arguments.
struct Item {
  enum class Kind {
    kOption,        // options[index], with its value when it takes one
    kOperand,       // an argument that is not an option
    kUnknown,       // an option not in the table, or a value given to one that takes none
    kMissingValue,  // options[index] takes a value but none follows
    kEndOfOptions,  // "--": what follows is operands, whatever it looks like
  };
  Kind kind = Kind::kOperand;
  size_t index = 0;     // into the option table, for kOption and kMissingValue
  std::string value;    // the option's value, or the operand itself
  std::string written;  // the argument as it stands on the line, for messages
};

// Reads args (the arguments after the program name) against the option table. A kUnknown
// or kMissingValue item ends the list: reading stops at the first fault.
std::vector<Item> ReadCommandLine(const std::vector<std::string>& args,
                                  const std::vector<Option>& options);

// The long name of a kOption or kMissingValue item as written with its dashes ("--port"),
// or the argument as written for any other item, without a value given after "=".
std::string OptionName(const Item& item, const std::vector<Option>& options);

}  // namespace cmdline

namespace cmdline {

// Reads args against the option table, handing each option found with its value to
// apply (by its index in the table) and collecting the operands in order. Returns what
// is wrong with the line, or an empty text: "Unknown option --x", "The option --x needs
// a value", or the first text apply returned.
std::string ReadOptions(const std::vector<std::string>& args, const std::vector<Option>& options,
                        const std::function<std::string(size_t, const std::string&)>& apply,
                        std::vector<std::string>* operands);

}  // namespace cmdline
