#include "latin1.h"

#include <cstdint>

namespace filer {

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

std::string Utf8ToLatin1(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The length of the sequence that lead starts, and the bits it carries itself.
    size_t length = 1;
    uint32_t code = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
      code = lead & 0x1Fu;
    } else if (lead >= 0x80) {
      length = 0;  // a continuation byte or a lead no valid sequence starts with
    }
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3Fu);
    }
    if (valid && length > 1) {
      // Overlong forms, surrogates and code points past the last are not UTF-8.
      const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
      valid = code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    }
    if (!valid) {
      bytes += '?';
      ++i;
      continue;
    }
    if (code <= 0xFF) {
      bytes += static_cast<char>(code);
    } else {
      bytes += code > 0xFFFF ? "??" : "?";
    }
    i += length;
  }
  return bytes;
}

}  // namespace filer
