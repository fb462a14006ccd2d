/*
 * Turns the bytes that would break a one-line record into %XX and back. '%' is escaped too, so
 * decoding is unambiguous: a tab becomes %09 and a literal "%09" becomes %2509.
 */
#include "line_escape.h"

#include <cstdio>
#include <cstdlib>

namespace mount {

std::string EscapeField(const std::string& text) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up stay large and are copied as they are.
  for (unsigned char c : text) {
    if (c < 0x20 || c == '%' || c == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool UnescapeField(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const std::string hex = text.substr(i + 1, 2);
    char* end = nullptr;
    const long value = std::strtol(hex.c_str(), &end, 16);
    if (end != hex.c_str() + 2) return false;
    *out += static_cast<char>(value);
    i += 2;
  }
  return true;
}

}  // namespace mount
