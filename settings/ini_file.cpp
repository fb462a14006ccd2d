// Settings file kept with the profile-file rules: see ini_file.h.
#include "ini_file.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One line of the file: its text without the line end, and the end itself ("\r\n", "\n",
// or "" for a last line without one). Joining text+end of all lines gives the file back.
struct Line {
  std::string text;
  std::string end;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t nl = content.find('\n', pos);
    Line line;
    if (nl == std::string::npos) {
      line.text = content.substr(pos);
      pos = content.size();
    } else {
      std::size_t stop = nl;
      if (stop > pos && content[stop - 1] == '\r') --stop;
      line.text = content.substr(pos, stop - pos);
      line.end = content.substr(stop, nl + 1 - stop);
      pos = nl + 1;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The section a line opens, if it is a section line.
std::optional<std::string_view> SectionName(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty() || t.front() != '[') return std::nullopt;
  t.remove_prefix(1);
  std::size_t close = t.find(']');
  if (close != std::string_view::npos) t = t.substr(0, close);
  return Trim(t);
}

// Where the '=' of a setting line stands, if the line is a setting with a key.
std::optional<std::size_t> EqualsOf(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty() || t.front() == ';') return std::nullopt;
  std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  if (Trim(text.substr(0, eq)).empty()) return std::nullopt;
  return eq;
}

// The place of a key in the lines: the section's header line and last non-blank line,
// and the key's line, each when found.
struct Location {
  std::optional<std::size_t> section;
  std::size_t section_last = 0;
  std::optional<std::size_t> key;
};

Location Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Location loc;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    if (auto name = SectionName(text)) {
      if (inside) break;  // the first section of that name counts
      if (SameName(*name, section)) {
        inside = true;
        loc.section = i;
        loc.section_last = i;
      }
      continue;
    }
    if (!inside) continue;
    if (!Trim(text).empty()) loc.section_last = i;
    if (loc.key) continue;
    if (auto eq = EqualsOf(text)) {
      if (SameName(Trim(std::string_view(text).substr(0, *eq)), key)) loc.key = i;
    }
  }
  return loc;
}

// The file's whole content, or nothing when it is missing, not a regular file, too big
// or unreadable.
std::optional<std::string> ReadContent(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto size = fs::file_size(path, ec);
  if (ec || size > TIniFile::kMaxFileSize) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content;
  char buffer[8192];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    content.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (content.size() > TIniFile::kMaxFileSize) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return content;
}

bool WriteAll(int fd, const std::string& content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces the file at target with content through a temporary file in the same
// directory, so a failure half-way (a full disk) never leaves a cut-down settings file.
bool ReplaceFile(const fs::path& target, const std::string& content,
                 std::optional<fs::perms> perms) {
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content);
  ok = (::fsync(fd) == 0) && ok;
  ok = (::close(fd) == 0) && ok;
  std::error_code ec;
  if (ok) {
    fs::permissions(name.data(), perms.value_or(fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read),
                    ec);
    ok = !ec;
  }
  if (ok) ok = (::rename(name.data(), target.c_str()) == 0);
  if (!ok) ::unlink(name.data());
  return ok;
}

bool ParseInteger(std::string_view s, int& out) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() < '0' || s.front() > '9') return false;
  long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if (negative) value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    return false;
  out = static_cast<int>(value);
  return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  auto content = ReadContent(path_);
  if (!content) return def;
  auto lines = SplitLines(*content);
  Location loc = Find(lines, Trim(section), Trim(key));
  if (!loc.key) return def;
  std::string_view text = lines[*loc.key].text;
  return std::string(Trim(text.substr(*EqualsOf(text) + 1)));
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  int value = def;
  return ParseInteger(ReadString(section, key, ""), value) ? value : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  std::string_view sec = Trim(section);
  std::string_view k = Trim(key);
  if (sec.empty() || HasLineBreak(sec) || sec.find(']') != std::string_view::npos ||
      k.empty() || HasLineBreak(k) || k.find('=') != std::string_view::npos ||
      k.front() == ';' || k.front() == '[' || HasLineBreak(value))
    FailWrite();

  // Write through a symbolic link to the file it names, keeping the link.
  std::error_code ec;
  fs::path target = path_;
  if (fs::is_symlink(target, ec)) {
    target = fs::weakly_canonical(target, ec);
    if (ec) FailWrite();
  }

  std::string content;
  std::optional<fs::perms> perms;
  auto status = fs::status(target, ec);
  if (fs::exists(status)) {
    auto existing = ReadContent(target.string());
    if (!existing) FailWrite();
    content = std::move(*existing);
    perms = status.permissions();
  } else if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) FailWrite();
  }

  auto lines = SplitLines(content);
  const std::string eol = (!lines.empty() && !lines.front().end.empty()) ? lines.front().end : "\n";
  Location loc = Find(lines, sec, k);
  if (loc.key) {
    std::string& text = lines[*loc.key].text;
    std::size_t start = *EqualsOf(text) + 1;
    while (start < text.size() && IsBlank(text[start])) ++start;
    std::size_t stop = text.size();
    while (stop > start && IsBlank(text[stop - 1])) --stop;
    text.replace(start, stop - start, value);
  } else {
    std::string setting = std::string(k) + "=" + value;
    if (loc.section) {
      std::size_t after = loc.section_last;
      if (lines[after].end.empty()) lines[after].end = eol;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after) + 1, Line{setting, eol});
    } else {
      if (!lines.empty()) {
        if (lines.back().end.empty()) lines.back().end = eol;
        if (!Trim(lines.back().text).empty()) lines.push_back(Line{"", eol});
      }
      lines.push_back(Line{"[" + std::string(sec) + "]", eol});
      lines.push_back(Line{setting, eol});
    }
  }

  std::string out;
  out.reserve(content.size() + value.size() + 64);
  for (const Line& line : lines) out += line.text + line.end;
  if (out.size() > kMaxFileSize || !ReplaceFile(target, out, perms)) FailWrite();
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::FailWrite() const {
  throw std::runtime_error("Unable to write to " + fs::path(path_).filename().string());
}
