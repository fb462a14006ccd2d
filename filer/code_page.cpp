#include "code_page.h"

namespace filer {
namespace {

// UTF-8 text with each character replaced by what change gives it; a byte that is not
// UTF-8 stays as it is.
template <typename Change>
std::string EachChar(std::string_view text, Change change) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text, i);
    if (c.length == 0) {
      out += text[i++];
      continue;
    }
    AppendUtf8(out, change(c.code));
    i += c.length;
  }
  return out;
}

}  // namespace

std::string FirstChars(std::string_view text, size_t count) {
  size_t at = 0;
  // at moves by whole characters, so the cut never splits one: the first character of "éa" is two
  // bytes long.
  for (size_t taken = 0; at < text.size() && taken < count; ++taken) {
    const size_t length = DecodeUtf8(text, at).length;
    at += length == 0 ? 1 : length;
  }
  return std::string(text.substr(0, at));
}

// kDefaultCodePage must be among the tables, since table_ is used everywhere without a null check.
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

// ASCII letters need no table. In page 437 'é' is byte 0x82, which UpperByte turns into 0x90, read
// back as 'É'.
char32_t TCodePage::Upper(char32_t c) const {
  if (c < 0x80) return c >= U'a' && c <= U'z' ? c - 0x20 : c;
  const int byte = ByteOfChar(*table_, c);
  if (byte < 0) return c;
  return CharOfByte(*table_, UpperByte(*table_, static_cast<uint8_t>(byte)));
}

std::string TCodePage::Upper(std::string_view text) const {
  return EachChar(text, [this](char32_t c) { return Upper(c); });
}

char32_t TCodePage::Lower(char32_t c) const {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 0x20 : c;
  const int byte = ByteOfChar(*table_, c);
  if (byte < 0) return c;
  // The table only maps upwards, so the upper half is searched for a byte that upper-cases to this
  // one; the lowest such byte wins. The byte itself is passed over, because a capital upper-cases
  // to itself and would otherwise be found as its own lower case.
  for (unsigned b = 0x80; b < 0x100; ++b)
    if (static_cast<int>(b) != byte && UpperByte(*table_, static_cast<uint8_t>(b)) == byte)
      return CharOfByte(*table_, static_cast<uint8_t>(b));
  return c;
}

std::string TCodePage::Lower(std::string_view text) const {
  return EachChar(text, [this](char32_t c) { return Lower(c); });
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
  // One name ran out with no difference so far: they match only if both ended, so "AB" and "ABC"
  // differ.
  if (i == a.size() || i == b.size()) return a.size() == b.size();
  // Everything before i was ASCII in both names, so i starts a character in each and the tails can
  // be upper-cased on their own.
  return Upper(a.substr(i)) == Upper(b.substr(i));
}

}  // namespace filer
