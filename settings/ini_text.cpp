// Settings text kept with the profile-file rules: see ini_text.h.
#include "ini_text.h"

#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

// One line of the text by its offsets: its text is [begin, text_end), its line end
// ("\r\n", "\n", or nothing for a last line without one) is [text_end, end).
struct LineAt {
  std::size_t begin = 0;
  std::size_t text_end = 0;
  std::size_t end = 0;
};

// A UTF-8 byte-order mark, which some editors put at the start of a file they save.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The line that starts at pos, which is inside the text. A byte-order mark at the text's
// start is not part of its first line, so a section right after it is read, and a change
// keeps the mark where it was.
LineAt LineFrom(std::string_view content, std::size_t pos) {
  if (pos == 0 && content.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    pos = kByteOrderMark.size();
  const std::size_t nl = content.find('\n', pos);
  if (nl == std::string_view::npos) return {pos, content.size(), content.size()};
  std::size_t stop = nl;
  if (stop > pos && content[stop - 1] == '\r') --stop;
  return {pos, stop, nl + 1};
}

// The last line of a text that is not empty.
LineAt LastLine(std::string_view content) {
  const std::size_t nl =
      content.size() >= 2 ? content.rfind('\n', content.size() - 2) : std::string_view::npos;
  return LineFrom(content, nl == std::string_view::npos ? 0 : nl + 1);
}

std::string_view TextOf(std::string_view content, const LineAt& line) {
  return content.substr(line.begin, line.text_end - line.begin);
}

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

// Where the value of a setting line stands: after the '=' and its blanks, up to a comment
// (a ';' after a blank that follows the value's first character) and without the blanks
// before it. A value that starts with ';' is taken as it stands.
struct ValueSpan {
  std::size_t start = 0;
  std::size_t stop = 0;
};

ValueSpan ValueOf(std::string_view text, std::size_t equals) {
  std::size_t start = equals + 1;
  while (start < text.size() && IsBlank(text[start])) ++start;
  std::size_t stop = start;
  while (stop < text.size() && !(text[stop] == ';' && stop > start && IsBlank(text[stop - 1])))
    ++stop;
  while (stop > start && IsBlank(text[stop - 1])) --stop;
  return {start, stop};
}

// True when value, written after "key=", would read back shorter: part of it would be
// taken for a comment.
bool HoldsComment(std::string_view value) {
  for (std::size_t i = 1; i < value.size(); ++i)
    if (value[i] == ';' && IsBlank(value[i - 1])) return true;
  return false;
}

// The place of a key in the text: the section's last non-blank line (its header line at
// least) when the section is there, and the key's line when found.
struct Location {
  std::optional<LineAt> section_last;
  std::optional<LineAt> key;
};

Location Find(std::string_view content, std::string_view section, std::string_view key) {
  Location loc;
  bool inside = false;
  for (std::size_t pos = 0; pos < content.size();) {
    if (content[pos] == '\n') {  // a run of empty lines at once: they hold nothing
      pos = content.find_first_not_of('\n', pos);
      if (pos == std::string_view::npos) break;
    }
    const LineAt line = LineFrom(content, pos);
    pos = line.end;
    const std::string_view text = TextOf(content, line);
    if (auto name = SectionName(text)) {
      if (inside) break;  // the first section of that name counts
      if (SameName(*name, section)) {
        inside = true;
        loc.section_last = line;
      }
      continue;
    }
    if (!inside) continue;
    if (!Trim(text).empty()) loc.section_last = line;
    if (loc.key) continue;
    if (auto eq = EqualsOf(text)) {
      if (SameName(Trim(text.substr(0, *eq)), key)) loc.key = line;
    }
  }
  return loc;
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

TIniText::TIniText(std::string name) : name_(std::move(name)) {}

TIniText::TIniText(std::string content, std::string name)
    : content_(std::move(content)), name_(std::move(name)) {}

std::string TIniText::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  const Location loc = Find(content_, Trim(section), Trim(key));
  if (!loc.key) return def;
  const std::string_view text = TextOf(content_, *loc.key);
  const ValueSpan value = ValueOf(text, *EqualsOf(text));
  return std::string(text.substr(value.start, value.stop - value.start));
}

int TIniText::ReadInteger(const std::string& section, const std::string& key, int def) const {
  int value = def;
  return ParseInteger(ReadString(section, key, ""), value) ? value : def;
}

bool TIniText::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniText::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  std::string_view sec = Trim(section);
  std::string_view k = Trim(key);
  if (sec.empty() || HasLineBreak(sec) || sec.find(']') != std::string_view::npos || k.empty() ||
      HasLineBreak(k) || k.find('=') != std::string_view::npos || k.front() == ';' ||
      k.front() == '[' || HasLineBreak(value) || HoldsComment(Trim(value)))
    FailWrite();

  const std::string_view content = content_;
  std::string eol = "\n";
  if (!content.empty()) {
    const LineAt first = LineFrom(content, 0);
    if (first.end > first.text_end)
      eol = content.substr(first.text_end, first.end - first.text_end);
  }
  const std::string setting = std::string(k) + "=" + value;

  // Every change is one splice: `removed` bytes at `at` give way to `insert`.
  std::size_t at = content.size();
  std::size_t removed = 0;
  std::string insert;
  const Location loc = Find(content, sec, k);
  if (loc.key) {
    const std::string_view text = TextOf(content, *loc.key);
    const ValueSpan old = ValueOf(text, *EqualsOf(text));  // a comment after it stays
    at = loc.key->begin + old.start;
    removed = old.stop - old.start;
    insert = value;
  } else if (loc.section_last) {
    const LineAt& after = *loc.section_last;
    at = after.end;
    if (after.end == after.text_end) insert = eol;  // the text's last line, without an end
    insert += setting + eol;
  } else {
    if (!content.empty()) {
      const LineAt last = LastLine(content);
      if (last.end == last.text_end) insert = eol;
      if (!Trim(TextOf(content, last)).empty()) insert += eol;
    }
    insert += "[" + std::string(sec) + "]" + eol + setting + eol;
  }
  if (content.size() - removed + insert.size() > kMaxFileSize) FailWrite();
  content_.replace(at, removed, insert);
}

void TIniText::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniText::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniText::FailWrite() const { throw std::runtime_error("Unable to write to " + name_); }
