#include "dos_name_map.h"

#include <cstring>

namespace filer {
namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtLength = 3;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A character as DOS keeps it in a name; '_' for one it refuses. Bytes above 0x7E are
// refused too: a local name holds UTF-8, whose bytes mean other letters on the palmtop.
char DosChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x21 || byte > 0x7E || std::strchr("\"*+,./:;<=>?[\\]|", c) != nullptr) return '_';
  return UpperAscii(c);
}

std::string Field(std::string_view part, size_t length) {
  std::string out;
  for (size_t i = 0; i < part.size() && out.size() < length; ++i) out += DosChar(part[i]);
  return out;
}

// DOS opens a device, not a file, for these base names whatever the extension: a file
// sent as AUX.TXT would go out of the palmtop's serial port, one sent as NUL.TXT nowhere.
bool IsDeviceName(std::string_view dos_name) {
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  const std::string_view base = dos_name.substr(0, dos_name.find('.'));
  for (const char* device : kDevices)
    if (SameDosName(base, device)) return true;
  return false;
}

// BASE~N.EXT for the DOS name dos_name.
std::string Numbered(const std::string& dos_name, unsigned n) {
  const size_t dot = dos_name.find('.');
  const std::string base = dos_name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : dos_name.substr(dot);
  const std::string tail = "~" + std::to_string(n);
  return base.substr(0, kBaseLength - tail.size()) + tail + ext;
}

}  // namespace

std::string DosNameOf(std::string_view local_name) {
  const size_t dot = local_name.find_last_of('.');
  const bool has_ext = dot != std::string_view::npos && dot > 0;
  std::string name = Field(has_ext ? local_name.substr(0, dot) : local_name, kBaseLength);
  if (name.empty()) name = "_";
  if (has_ext) {
    const std::string ext = Field(local_name.substr(dot + 1), kExtLength);
    if (!ext.empty()) name += "." + ext;
  }
  return name;
}

bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

std::string DosUpper(std::string path) {
  for (char& c : path) c = UpperAscii(c);
  return path;
}

DosNameMap::DosNameMap(std::vector<Existing> existing) : existing_(std::move(existing)) {}

bool DosNameMap::Taken(std::string_view name) const {
  if (IsDeviceName(name)) return true;
  for (const auto& e : existing_)
    if (SameDosName(e.name, name)) return true;
  for (const auto& a : assigned_)
    if (SameDosName(a, name)) return true;
  return false;
}

std::string DosNameMap::Assign(std::string_view source, bool is_directory) {
  const std::string plain = DosNameOf(source);
  bool free = !IsDeviceName(plain);
  for (const auto& a : assigned_)
    if (SameDosName(a, plain)) free = false;
  for (const auto& e : existing_) {
    if (!SameDosName(e.name, plain)) continue;
    // The source's own name, of its own kind: it replaces that entry.
    if (!SameDosName(source, plain) || e.is_directory != is_directory) free = false;
  }
  std::string chosen = plain;
  for (unsigned n = 1; !free; ++n) {
    if (n > 999999) return {};
    chosen = Numbered(plain, n);
    free = !Taken(chosen);
  }
  assigned_.push_back(chosen);
  return chosen;
}

}  // namespace filer
