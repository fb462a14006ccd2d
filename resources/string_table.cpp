/*
 * Looks up the program's texts by number and fills in their "%s" marks. Both filling functions end
 * in the list form, which starts from LoadStr, so an id not in the table gives an empty string
 * there too, whatever the arguments.
 */
#include "string_table.h"

#include <map>

#include "parlane_version.h"

namespace filer {
namespace {

// Built on the first call and shared by later ones; LoadStr copies the text out, so filling it in
// leaves the table as it was.
const std::map<int, std::string>& Table() {
  static const std::map<int, std::string> table = {
      {1, "Parlane"},
      {2, std::string("Version ") + kParlaneVersion},
      {3, "Copyright (c) the Parlane developers."},
      {4, "Free software: use, copy and change it as you like."},
      {5, "A file manager for a DOS palmtop on one serial cable."},
      {6, "Reports and ideas: parlane@users.invalid"},
      {10, "Cannot connect to %s"},
      {11, "Cannot set Timeout!"},
      {12, "Cannot read from port!"},
      {13, "Cannot write to port!"},
      {16, "Timeout occurred! [%s]"},
      {17, "No Connection!"},
      {18, "Cannot get directory!"},
      {19, "Invalid port index %s (0 to 3 stand for COM1 to COM4)"},
      {20, "Invalid baud index %s (0 to 7 stand for 1200 to 115200 bit/s)"},
      {21, "Path too long for the link: %s bytes (at most %s)"},
      {22, "Cannot get directory: the palmtop lists more than %s entries"},
      {23, "Cannot name %s on the palmtop: %s"},
  };
  return table;
}

}  // namespace

std::string LoadStr(int id) {
  auto it = Table().find(id);
  return it == Table().end() ? std::string() : it->second;
}

std::string FmtLoadStr(int id, const std::string& arg) { return FmtLoadStr(id, {arg}); }

std::string FmtLoadStr(int id, std::initializer_list<std::string> args) {
  std::string text = LoadStr(id);
  size_t from = 0;
  for (const std::string& arg : args) {
    // With id 21 and the arguments "300" and "255", two passes give "Path too long for the link:
    // 300 bytes (at most 255)".
    const size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, arg);
    from = at + arg.size();  // an argument holding "%s" is not filled in again
  }
  return text;
}

}  // namespace filer
