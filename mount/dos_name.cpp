#include "dos_name.h"

#include <array>

namespace mount {
namespace {

constexpr std::string_view kRefused = " \"*+,/:;<=>?[\\]|";

// Names DOS opens as devices whatever their extension.
constexpr std::array<std::string_view, 12> kDevices = {
    "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<std::string> DosNameProblem(std::string_view name) {
  if (name.empty()) return "an empty name";
  if (name == "." || name == "..") return "not a file name";
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return "more than one dot";
  if (base.empty()) return "nothing before the dot";
  if (base.size() > 8) return "more than 8 characters before the dot";
  if (dot != std::string_view::npos && ext.empty()) return "nothing after the dot";
  if (ext.size() > 3) return "more than 3 characters after the dot";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "a control character";
    // DOS upper-cases bytes above 127 by its code page, so their stored form is not sure.
    if (byte >= 0x80) return "a character outside ASCII";
    if (c != '.' && kRefused.find(c) != std::string_view::npos)
      return std::string("the character '") + c + "'";
  }
  const std::string upper_base = DosUpperCase(base);
  for (std::string_view device : kDevices) {
    if (upper_base == device) return "the name of a DOS device";
  }
  return std::nullopt;
}

std::string DosUpperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = Upper(c);
  return upper;
}

bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

}  // namespace mount
