#include "dos_name_map.h"

#include <cstring>

namespace filer {
namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtLength = 3;

// A character as DOS keeps it in a name, appended to out as UTF-8: upper-cased through the
// page; '_' for one DOS refuses and for one the page lacks.
void AppendDosChar(char32_t c, const TCodePage& page, std::string& out) {
  const bool refused = c < 0x21 || c == 0x7F ||
                       (c < 0x80 && std::strchr("\"*+,./:;<=>?[\\]|", static_cast<char>(c)));
  if (refused || !page.Holds(c)) {
    out += '_';
    return;
  }
  AppendUtf8(out, page.Upper(c));
}

// The first length characters of part as DOS keeps them; a byte that is not UTF-8 is one
// character DOS cannot keep.
std::string Field(std::string_view part, size_t length, const TCodePage& page) {
  std::string out;
  for (size_t i = 0, taken = 0; i < part.size() && taken < length; ++taken) {
    const Utf8Char c = DecodeUtf8(part, i);
    if (c.length == 0) {
      out += '_';
      ++i;
      continue;
    }
    AppendDosChar(c.code, page, out);
    i += c.length;
  }
  return out;
}

// BASE~N.EXT for the DOS name dos_name.
std::string Numbered(const std::string& dos_name, unsigned n) {
  const size_t dot = dos_name.find('.');
  const std::string base = dos_name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : dos_name.substr(dot);
  const std::string tail = "~" + std::to_string(n);
  return FirstChars(base, kBaseLength - tail.size()) + tail + ext;
}

}  // namespace

// DOS opens a device, not a file, for these base names whatever the extension: a file
// sent as AUX.TXT would go out of the palmtop's serial port, one sent as NUL.TXT nowhere.
bool IsDeviceName(std::string_view dos_name, const TCodePage& page) {
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  const std::string_view base = dos_name.substr(0, dos_name.find('.'));
  for (const char* device : kDevices)
    if (SameDosName(base, device, page)) return true;
  return false;
}

std::string DosNameOf(std::string_view local_name, const TCodePage& page) {
  const size_t dot = local_name.find_last_of('.');
  const bool has_ext = dot != std::string_view::npos && dot > 0;
  std::string name = Field(has_ext ? local_name.substr(0, dot) : local_name, kBaseLength, page);
  if (name.empty()) name = "_";
  if (has_ext) {
    const std::string ext = Field(local_name.substr(dot + 1), kExtLength, page);
    if (!ext.empty()) name += "." + ext;
  }
  return name;
}

bool SameDosName(std::string_view a, std::string_view b, const TCodePage& page) {
  return page.SameName(a, b);
}

std::string DosUpper(const TCodePage& page, const std::string& path) { return page.Upper(path); }

DosNameMap::DosNameMap(const std::vector<Existing>& existing, TCodePage page, ExistingEntries rule)
    : page_(page), rule_(rule) {
  for (const Existing& e : existing) existing_.emplace(page_.Upper(e.name), e.is_directory);
}

bool DosNameMap::Free(const std::string& dos, bool is_directory, bool own_name) const {
  const std::string key = page_.Upper(dos);
  if (IsDeviceName(dos, page_) || assigned_.count(key)) return false;
  const auto there = existing_.find(key);
  if (there == existing_.end()) return true;
  if (there->second != is_directory) return false;
  return rule_ == ExistingEntries::kDestinations || own_name;
}

std::string DosNameMap::Assign(std::string_view source, bool is_directory) {
  const std::string plain = DosNameOf(source, page_);
  std::string chosen = plain;
  if (!Free(plain, is_directory, SameDosName(source, plain, page_))) {
    // Every number below the kept one is taken for good: names are only ever added.
    unsigned& n = next_.try_emplace(page_.Upper(plain), 1).first->second;
    for (;; ++n) {
      if (n > 999999) return {};
      chosen = Numbered(plain, n);
      if (Free(chosen, is_directory, false)) break;
    }
    ++n;
  }
  assigned_.insert(page_.Upper(chosen));
  return chosen;
}

}  // namespace filer
