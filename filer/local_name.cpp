#include "local_name.h"

namespace filer {

std::optional<std::string> UnsafeLocalNameReason(const std::string& name) {
  if (name.empty()) return "it names no file";
  if (name == "." || name == "..") return "\"" + name + "\" is not a file name";
  if (name.find('/') != std::string::npos) return "\"" + Printable(name) + "\" holds a slash";
  // A backslash is a separator to DOS and to many programs that later read the name; a
  // NUL byte would cut the path short where the system reads it.
  if (name.find('\\') != std::string::npos) return "\"" + Printable(name) + "\" holds a backslash";
  if (name.find('\0') != std::string::npos) return "\"" + Printable(name) + "\" holds a NUL byte";
  return std::nullopt;
}

std::string Printable(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    // C0 controls, DEL, and the C1 controls (0x9B starts a sequence as ESC [ does on a
    // terminal that takes 8-bit controls).
    if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) c = '?';
  }
  return shown;
}

}  // namespace filer
