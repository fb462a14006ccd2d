#include "local_name.h"

#include "code_page_tables.h"
#include "local_files.h"

namespace filer {

std::optional<std::string> UnsafeLocalNameReason(const std::string& name) {
  if (name.empty()) return "it names no file";
  if (name == "." || name == "..") return "\"" + name + "\" is not a file name";
  if (name.find('/') != std::string::npos) return "\"" + Printable(name) + "\" holds a slash";
  // A backslash is a separator to DOS and to many programs that later read the name; a
  // NUL byte would cut the path short where the system reads it.
  if (name.find('\\') != std::string::npos) return "\"" + Printable(name) + "\" holds a backslash";
  if (name.find('\0') != std::string::npos) return "\"" + Printable(name) + "\" holds a NUL byte";
  if (auto reserved = local::ReservedNameReason(name))
    return "\"" + Printable(name) + "\" " + *reserved;
  return std::nullopt;
}

std::optional<std::string> UnsafeRelativePathReason(const std::string& relative, char separator) {
  size_t start = 0;
  while (true) {
    const size_t end = relative.find(separator, start);
    const std::string part =
        relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (auto why = UnsafeLocalNameReason(part)) return why;
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

std::string Printable(const std::string& name) {
  std::string shown;
  shown.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const Utf8Char c = DecodeUtf8(name, i);
    // C0 controls, DEL, and the C1 controls (U+009B starts a sequence as ESC [ does on a
    // terminal that takes 8-bit controls); a byte that is not UTF-8 could start one too.
    if (c.length == 0 || c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F)) {
      shown += '?';
      i += c.length == 0 ? 1 : c.length;
      continue;
    }
    shown.append(name, i, c.length);
    i += c.length;
  }
  return shown;
}

}  // namespace filer
