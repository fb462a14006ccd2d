/*
 * Works on names in two forms: plain strings such as FOO.TXT, and the 11 blank-padded characters
 * of a directory entry. The 8.3 test builds on normalizing, while matching spreads both pattern
 * and name over the same 11 places and compares them one by one. Nothing here keeps state, and a
 * string written through a pointer counts only when the function returns true.
 */
#include "dos_names.h"

#include <array>
#include <cstring>

namespace palmsim {
namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtLength = 3;

char Upper(char c, const filer::CodePageTable& page) {
  return static_cast<char>(filer::UpperByte(page, static_cast<uint8_t>(c)));
}

// Characters DOS takes in a file name (bytes of 0x80 and above are code-page letters).
bool NameChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x21 || byte == 0x7F) return false;
  return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

// One field (base or extension) of a name, upper case, cut to its length.
bool TakeField(std::string_view field, size_t length, std::string* out,
               const filer::CodePageTable& page) {
  // Characters past the cut are still checked, so ABCDEFGHI+ is refused although only its first 8
  // would be kept.
  for (size_t i = 0; i < field.size(); ++i) {
    if (!NameChar(field[i])) return false;
    if (i < length) out->push_back(Upper(field[i], page));
  }
  return true;
}

using Fields = std::array<char, kBaseLength + kExtLength>;

// A name as the 11 blank-padded characters of a directory entry.
Fields SpreadName(std::string_view name) {
  Fields fields;
  fields.fill(' ');
  // Split at the dot, these would leave an empty base, so they are laid out as dots in the base
  // field.
  if (name == "." || name == "..") {
    for (size_t i = 0; i < name.size(); ++i) fields[i] = '.';
    return fields;
  }
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  for (size_t i = 0; i < base.size() && i < kBaseLength; ++i) fields[i] = base[i];
  if (dot != std::string_view::npos) {
    const std::string_view ext = name.substr(dot + 1);
    for (size_t i = 0; i < ext.size() && i < kExtLength; ++i) fields[kBaseLength + i] = ext[i];
  }
  return fields;
}

// One field of a pattern into fields[start, start + length); false for a bad character.
bool SpreadPatternField(std::string_view part, size_t start, size_t length, Fields* fields,
                        const filer::CodePageTable& page) {
  size_t pos = 0;
  for (char c : part) {
    if (c == '*') {
      for (; pos < length; ++pos) (*fields)[start + pos] = '?';
      continue;  // DOS ignores what follows a star within its field
    }
    if (c != '?' && !NameChar(c)) return false;
    if (pos < length) (*fields)[start + pos++] = Upper(c, page);
  }
  return true;
}

bool SpreadPattern(std::string_view pattern, Fields* fields, const filer::CodePageTable& page) {
  fields->fill(' ');
  if (pattern.empty()) return false;
  if (pattern == "." || pattern == "..") {
    *fields = SpreadName(pattern);
    return true;
  }
  const size_t dot = pattern.find('.');
  const std::string_view base = pattern.substr(0, dot);
  if (!SpreadPatternField(base, 0, kBaseLength, fields, page)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = pattern.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return false;
  return SpreadPatternField(ext, kBaseLength, kExtLength, fields, page);
}

}  // namespace

bool NormalizeDosName(std::string_view name, std::string* dos_name,
                      const filer::CodePageTable& page) {
  dos_name->clear();
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || !TakeField(base, kBaseLength, dos_name, page)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = name.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return false;
  // Gathered apart from the base so that the dot is added only when something follows it.
  std::string ext_out;
  if (!TakeField(ext, kExtLength, &ext_out, page)) return false;
  if (!ext_out.empty()) *dos_name += "." + ext_out;
  return true;
}

bool FitsDos83(std::string_view name, const filer::CodePageTable& page) {
  std::string dos_name;
  // Normalizing can only shorten a name, so equal sizes mean nothing was cut; "FOO." fails here
  // because it becomes FOO.
  if (!NormalizeDosName(name, &dos_name, page) || dos_name.size() != name.size()) {
    return false;
  }
  for (size_t i = 0; i < name.size(); ++i) {
    if (Upper(name[i], page) != dos_name[i]) return false;
  }
  return true;
}

bool HostNameToDos(std::string_view host_name, const filer::CodePageTable& page,
                   std::string* dos_name) {
  dos_name->clear();
  for (size_t i = 0; i < host_name.size();) {
    const filer::Utf8Char c = filer::DecodeUtf8(host_name, i);
    // A length of 0 marks bytes that do not decode, and must end the loop because i would no
    // longer advance.
    const int byte = c.length == 0 ? -1 : filer::ByteOfChar(page, c.code);
    if (byte < 0) return false;
    dos_name->push_back(static_cast<char>(byte));
    i += c.length;
  }
  return true;
}

std::string DosToHostName(std::string_view dos_name, const filer::CodePageTable& page) {
  std::string host_name;
  for (const char c : dos_name)
    filer::AppendUtf8(host_name, filer::CharOfByte(page, static_cast<uint8_t>(c)));
  return host_name;
}

bool ValidPattern(std::string_view pattern) {
  Fields fields;
  // Table 0 serves for any page: it affects only the upper-casing, not which characters are
  // accepted.
  return SpreadPattern(pattern, &fields, filer::kCodePageTables[0]);
}

bool MatchesPattern(std::string_view pattern, std::string_view dos_name,
                    const filer::CodePageTable& page) {
  Fields want;
  if (!SpreadPattern(pattern, &want, page)) return false;
  const Fields have = SpreadName(dos_name);
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] != '?' && want[i] != Upper(have[i], page)) return false;
  }
  return true;
}

// 15 March 2024 13:45:30 gives the date 44 << 9 | 3 << 5 | 15 = 0x586F and the time 13 << 11 | 45
// << 5 | 15 = 0x6DAF, together 0x586F6DAF. An odd second is rounded down.
uint32_t DosDateTime(time_t host_time) {
  struct tm local {};
  if (localtime_r(&host_time, &local) == nullptr || local.tm_year < 80) {
    return (1u << 5 | 1u) << 16;  // 1 January 1980, midnight
  }
  // The year field has 7 bits, so 207 - 80 = 127 is the last year that fits; a larger one would
  // overflow the 16-bit date.
  if (local.tm_year > 207) {
    local = {};
    local.tm_year = 207;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 59;
  }
  const uint32_t date =
      static_cast<uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  const uint32_t time =
      static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | seconds / 2);
  return date << 16 | time;
}

}  // namespace palmsim
