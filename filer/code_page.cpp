#include "code_page.h"

namespace filer {

std::string FirstChars(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t taken = 0; at < text.size() && taken < count; ++taken) {
    const size_t length = DecodeUtf8(text, at).length;
    at += length == 0 ? 1 : length;
  }
  return std::string(text.substr(0, at));
}

TCodePage::TCodePage() : table_(FindCodePageTable(kDefaultCodePage)) {}

std::optional<TCodePage> TCodePage::Find(int number) {
  const CodePageTable* table = FindCodePageTable(number);
  if (!table) return std::nullopt;
  return TCodePage(table);
}

std::vector<int> TCodePage::Numbers() {
  std::vector<int> numbers;
  for (const CodePageTable& table : kCodePageTables) numbers.push_back(table.number);
  return numbers;
}

std::string TCodePage::NumbersText() {
  const std::vector<int> numbers = Numbers();
  std::string text;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += i + 1 == numbers.size() ? " or " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

std::string TCodePage::ToUtf8(std::string_view dos) const {
  std::string text;
  text.reserve(dos.size());
  for (const char c : dos) AppendUtf8(text, CharOfByte(*table_, static_cast<uint8_t>(c)));
  return text;
}

std::optional<std::string> TCodePage::ToDos(std::string_view text) const {
  std::string dos;
  dos.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text, i);
    if (c.length == 0) return std::nullopt;
    const int byte = ByteOfChar(*table_, c.code);
    if (byte < 0) return std::nullopt;
    dos += static_cast<char>(byte);
    i += c.length;
  }
  return dos;
}

std::string TCodePage::WhyNotDos(std::string_view text) const {
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text, i);
    if (c.length == 0) return "it holds a byte that is not UTF-8";
    if (!Holds(c.code))
      return "code page " + std::to_string(Number()) + " has no \"" +
             std::string(text.substr(i, c.length)) + "\"";
    i += c.length;
  }
  return {};
}

size_t TCodePage::DosSize(std::string_view text) const {
  size_t size = 0;
  for (size_t i = 0; i < text.size(); ++size) {
    const Utf8Char c = DecodeUtf8(text, i);
    i += c.length == 0 ? 1 : c.length;
  }
  return size;
}

char32_t TCodePage::Upper(char32_t c) const {
  if (c < 0x80) return c >= U'a' && c <= U'z' ? c - 0x20 : c;
  const int byte = ByteOfChar(*table_, c);
  if (byte < 0) return c;
  return CharOfByte(*table_, UpperByte(*table_, static_cast<uint8_t>(byte)));
}

std::string TCodePage::Upper(std::string_view text) const {
  std::string upper;
  upper.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text, i);
    if (c.length == 0) {
      upper += text[i++];
      continue;
    }
    AppendUtf8(upper, Upper(c.code));
    i += c.length;
  }
  return upper;
}

bool TCodePage::SameName(std::string_view a, std::string_view b) const {
  // Most names are ASCII: compared byte by byte, without building upper-case copies.
  size_t i = 0;
  for (; i < a.size() && i < b.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 || y >= 0x80) break;
    if (Upper(char32_t{x}) != Upper(char32_t{y})) return false;
  }
  if (i == a.size() || i == b.size()) return a.size() == b.size();
  return Upper(a.substr(i)) == Upper(b.substr(i));
}

}  // namespace filer
