/*
 * Splits, joins, checks and masks names for the commands, as plain string work that touches no
 * file or link.
 */
#include "remote_names.h"

namespace cli {

std::string RemoteDirectory(const std::string& dir) {
  if (!dir.empty() && dir.back() == '\\') return dir;
  return dir + '\\';
}

std::string RemoteBaseName(const std::string& remote) {
  const auto slash = remote.find_last_of('\\');
  return slash == std::string::npos ? remote : remote.substr(slash + 1);
}

std::optional<std::string> UnsafeLocalNameReason(const std::string& name) {
  if (name.empty()) return "it names no file";
  if (name == "." || name == "..") return "\"" + name + "\" is not a file name";
  if (name.find('/') != std::string::npos) return "\"" + Printable(name) + "\" holds a slash";
  return std::nullopt;
}

std::string Printable(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be shown as
    // ? too.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace cli
