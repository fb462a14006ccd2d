#include "string_table.h"

#include <map>

#include "parlane_version.h"

namespace filer {
namespace {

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
  };
  return table;
}

}  // namespace

std::string LoadStr(int id) {
  auto it = Table().find(id);
  return it == Table().end() ? std::string() : it->second;
}

std::string FmtLoadStr(int id, const std::string& arg) {
  std::string text = LoadStr(id);
  auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

}  // namespace filer
