/*
 * Turns a sync record into tab-separated text and back, and keeps it on disk. Parse reads the
 * version line, the optional header lines and then one entry a line; Format writes the same
 * layout, and FormatEntry and ParseLine must agree field by field. Remote names are held as UTF-8
 * when the record names a code page and are converted to and from DOS bytes at the edges, outside
 * the escaping. Load puts the changes from the journal on top of the parsed record, while Save
 * writes a complete new file and moves it over the old one. Failures to read, parse or save are
 * thrown as ESyncRecordError.
 */
#include "sync_record.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "code_page.h"
#include "local_files.h"
#include "sync_journal.h"

namespace filer {
namespace {

// Parse compares the first line with this whole text. The words before the number are repeated in
// IsLaterVersionLine and have to change together with it.
constexpr const char* kVersionLine = "parlane-sync 1";
constexpr int kVersionNumber = 1;  // the number in kVersionLine
constexpr const char* kRemoteDirectoryKey = "palmtop-directory";
constexpr const char* kCodePageKey = "code-page";
// The state of a change line for a file the record no longer holds.
constexpr const char* kForgetState = "forget";

// Control bytes, DEL and '%' become '%' and two hex digits, so a tab or newline in a name cannot
// be taken for a field or line end. A tab in "a<tab>b" gives "a%09b". Bytes from 0x80 up pass
// unchanged, whatever their encoding.
std::string Escape(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (c < 0x20 || c == '%' || c == 0x7F) {
      static const char hex[] = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes Escape, also accepting lower-case digits. Nothing is returned for a '%' without two hex
// digits after it, or for "%00", since a zero byte would end the name early in C file calls.
std::optional<std::string> Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    if (i + 2 >= field.size()) return std::nullopt;
    const int high = HexDigit(field[i + 1]);
    const int low = HexDigit(field[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char c = static_cast<char>(high * 16 + low);
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    // At the last part end is npos, and substr cuts the huge length down to what is left. There is
    // always at least one part: empty text gives one empty part, and a separator at the end gives
    // an empty last part.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// A relative path whose every name is a real name: a record edited by hand or damaged
// must not lead a copy or a deletion out of the synchronised directories.
bool SafeRelativePath(const std::string& path, char separator) {
  if (path.empty()) return false;
  for (const std::string& name : Split(path, separator)) {
    // A leading, doubled or trailing separator shows up here as an empty name, which is how
    // absolute paths are refused.
    if (name.empty() || name == "." || name == "..") return false;
    // Both kinds of slash are refused inside a name, whichever one separates the names, and ':'
    // keeps out drive letters such as "C:".
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos)
      return false;
  }
  return true;
}

// The whole text must be the number: "12x", a leading space or '+', and a value too large for T
// all fail. On failure value may already have been overwritten, as "12x" stores 12, so callers
// must not use it then.
template <typename T>
bool ParseInteger(const std::string& text, T& value, int base = 10) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  return ec == std::errc() && ptr == end;
}

std::string FormatTime(int64_t ns) {
  int64_t seconds = ns / kNanosPerSecond;
  int64_t fraction = ns % kNanosPerSecond;
  // Division rounds towards zero, so a time before 1970 is moved to the second below to keep the
  // fraction positive. Half a second before 1970 becomes "-1.500000000", which ParseTime adds up
  // again as -1 s + 0.5 s.
  if (fraction < 0) {
    fraction += kNanosPerSecond;
    --seconds;
  }
  std::string digits = std::to_string(fraction);
  // The zeros in front keep the fraction at nine digits: 5 ns is written as "000000005", not as a
  // 5 that could be read as half a second.
  return std::to_string(seconds) + "." + std::string(9 - digits.size(), '0') + digits;
}

bool ParseTime(const std::string& text, int64_t& ns) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos || text.size() - dot - 1 != 9) return false;
  int64_t seconds = 0;
  int64_t fraction = 0;
  if (!ParseInteger(text.substr(0, dot), seconds) ||
      !ParseInteger(text.substr(dot + 1), fraction) || fraction < 0)
    return false;
  // One second below the largest whole one, so that neither the multiplication nor the added
  // fraction can overflow int64_t.
  constexpr int64_t kLimit = INT64_MAX / kNanosPerSecond - 1;
  if (seconds > kLimit || seconds < -kLimit) return false;
  ns = seconds * kNanosPerSecond + fraction;
  return true;
}

std::string FormatDosDate(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

const char* PendingName(PendingCopy pending) {
  switch (pending) {
    case PendingCopy::kPut:
      return "put";
    case PendingCopy::kGet:
      return "get";
    case PendingCopy::kNone:
      break;
  }
  return "agreed";
}

// One line of the record, or the reason it is not one.
std::optional<SyncRecordEntry> ParseLine(const std::string& line, std::string& why) {
  std::vector<std::string> f = Split(line, '\t');
  SyncRecordEntry entry;
  // Only a put may carry two more fields, the bytes sent and the DOS day. They are taken off here
  // so that the rest is checked as an ordinary seven-field line; a put with just seven fields is
  // accepted too and leaves entry.put empty.
  if (f.size() == 9 && f[0] == "put") {
    PutInHand put;
    if (!ParseInteger(f[7], put.sent) || put.sent < 0 || f[8].size() != 4 ||
        !ParseInteger(f[8], put.dos_day, 16)) {
      why = "bad size or date of the put in hand";
      return std::nullopt;
    }
    entry.put = put;
    f.resize(7);
  }
  if (f.size() != 7) {
    why = "expected 7 tab-separated fields, found " + std::to_string(f.size());
    return std::nullopt;
  }
  if (f[0] == "agreed") {
    entry.pending = PendingCopy::kNone;
  } else if (f[0] == "put") {
    entry.pending = PendingCopy::kPut;
  } else if (f[0] == "get") {
    entry.pending = PendingCopy::kGet;
  } else {
    why = "unknown state \"" + f[0] + "\"";
    return std::nullopt;
  }
  auto local = Unescape(f[1]);
  auto remote = Unescape(f[4]);
  if (!local || !SafeRelativePath(*local, '/')) {
    why = "not a relative local path: \"" + f[1] + "\"";
    return std::nullopt;
  }
  if (!remote || !SafeRelativePath(*remote, '\\')) {
    why = "not a relative DOS path: \"" + f[4] + "\"";
    return std::nullopt;
  }
  // Each local name stands for one DOS name, so "docs/a.txt" can go with "DOCS\A.TXT" but not with
  // "A.TXT".
  if (Split(*local, '/').size() != Split(*remote, '\\').size()) {
    why = "the local and the DOS path have different depths";
    return std::nullopt;
  }
  entry.local_path = *local;
  entry.remote_path = *remote;

  // Four dashes mean that the sides have never agreed, which is possible only while a first copy
  // is pending. An "agreed" line with dashes, or a mix of dashes and values, falls through and
  // fails as a bad size or date.
  const bool none = f[2] == "-" && f[3] == "-" && f[5] == "-" && f[6] == "-";
  if (none && entry.pending != PendingCopy::kNone) return entry;
  AgreedState agreed;
  if (!ParseInteger(f[2], agreed.local.size) || agreed.local.size < 0 ||
      !ParseTime(f[3], agreed.local.mtime_ns) || !ParseInteger(f[5], agreed.remote.size) ||
      agreed.remote.size < 0 || f[6].size() != 8 ||
      !ParseInteger(f[6], agreed.remote.dos_date_time, 16)) {
    why = "bad size or date";
    return std::nullopt;
  }
  entry.agreed = agreed;
  return entry;
}

// "parlane-sync N" with N a whole number above this version's: a record this program
// must not read as its own, though nothing in it is damaged.
bool IsLaterVersionLine(const std::string& line) {
  const std::string name = "parlane-sync ";
  if (line.compare(0, name.size(), name) != 0) return false;
  const std::string number = line.substr(name.size());
  // Nine digits at most always fit the int that std::stoi returns, so it cannot throw.
  // "parlane-sync 2" counts as later; "parlane-sync 02" does not, and Parse reports it as damage.
  if (number.empty() || number.size() > 9 || number[0] == '0') return false;
  for (char c : number)
    if (c < '0' || c > '9') return false;
  return std::stoi(number) > kVersionNumber;
}

// The bytes of the file at path and the file's number (0 when not known); false with errno
// set when it cannot be read.
bool ReadText(const std::string& path, std::string& text, uint64_t& number) {
  const int fd = local::OpenForReading(path);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    const long long n = local::ReadSome(fd, buffer, sizeof buffer);
    if (n < 0) {
      // Close may change errno, and Load needs the reason the read failed.
      const int error = errno;
      local::Close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  local::FileInfo st;
  // Asked of the open descriptor and not of the path, so the number belongs to the file whose
  // bytes were just read even if the path has been replaced meanwhile.
  number = local::Status(fd, &st) ? st.ino : 0;
  local::Close(fd);
  return true;
}

}  // namespace

// The pointer leads into entries_, so it must not be kept across a change to the record.
const SyncRecordEntry* SyncRecord::Find(const std::string& local_path) const {
  auto it = entries_.find(local_path);
  return it == entries_.end() ? nullptr : &it->second;
}

// An entry already held for the same local path is replaced whole, not merged.
void SyncRecord::Set(SyncRecordEntry entry) {
  std::string key = entry.local_path;
  entries_[key] = std::move(entry);
}

void SyncRecord::Erase(const std::string& local_path) { entries_.erase(local_path); }

// Looks at the remote directory and the remote paths only; local names may hold other characters
// without changing the answer.
bool SyncRecord::RemoteNamesAscii() const {
  auto ascii = [](const std::string& text) {
    for (const char c : text)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
  };
  if (!ascii(remote_directory_)) return false;
  for (const auto& [path, e] : entries_)
    if (!ascii(e.remote_path)) return false;
  return true;
}

std::optional<TCodePage> SyncRecord::Page() const {
  return code_page_ ? TCodePage::Find(*code_page_) : std::optional<TCodePage>();
}

// Writes the seven fields ParseLine expects, or nine for a put with its progress noted. An entry
// without agreed values must have a pending copy, because ParseLine refuses dashes in an "agreed"
// line.
std::string SyncRecord::FormatEntry(const SyncRecordEntry& e,
                                    const std::optional<TCodePage>& page) {
  // The palmtop's names as their DOS bytes. Each came from the palmtop or was chosen in
  // its code page, so each has them.
  auto dos = [&page](const std::string& name) {
    // The DOS bytes are made before Escape runs, and reading unescapes first and converts
    // afterwards. The two orders have to stay mirrored.
    return page ? page->ToDos(name).value_or(name) : name;
  };
  std::string text = PendingName(e.pending);
  text += '\t' + Escape(e.local_path) + '\t';
  if (e.agreed) {
    text += std::to_string(e.agreed->local.size) + '\t' + FormatTime(e.agreed->local.mtime_ns);
  } else {
    text += "-\t-";
  }
  text += '\t' + Escape(dos(e.remote_path)) + '\t';
  if (e.agreed) {
    text += std::to_string(e.agreed->remote.size) + '\t' +
            FormatDosDate(e.agreed->remote.dos_date_time);
  } else {
    text += "-\t-";
  }
  if (e.pending == PendingCopy::kPut && e.put) {
    char day[5];
    std::snprintf(day, sizeof day, "%04X", e.put->dos_day);
    text += '\t' + std::to_string(e.put->sent) + '\t' + day;
  }
  return text + '\n';
}

std::string SyncRecord::Format() const {
  const std::optional<TCodePage> page = Page();
  std::string text = std::string(kVersionLine) + "\n";
  // An empty directory gets no line at all, since Parse refuses the key with nothing after it.
  if (!remote_directory_.empty()) {
    const std::string dir =
        page ? page->ToDos(remote_directory_).value_or(remote_directory_) : remote_directory_;
    text += std::string(kRemoteDirectoryKey) + '\t' + Escape(dir) + '\n';
  }
  if (page) text += std::string(kCodePageKey) + '\t' + std::to_string(page->Number()) + '\n';
  for (const auto& [path, e] : entries_) text += FormatEntry(e, page);
  return text;
}

// The line carries the path's full present state rather than a difference, so applying it twice
// ends the same as once. A path no longer in the record yields a "forget" line.
std::string SyncRecord::ChangeLine(const std::string& local_path) const {
  if (const SyncRecordEntry* e = Find(local_path)) return FormatEntry(*e, Page());
  return std::string(kForgetState) + '\t' + Escape(local_path) + '\n';
}

// Expects the line without its newline, which would otherwise count as part of the last field.
// When it returns false the record is unchanged, as Erase and Set run only after the line has
// passed its checks.
bool SyncRecord::ApplyChangeLine(const std::string& line, std::string& why) {
  const std::string forget = std::string(kForgetState) + '\t';
  if (line.compare(0, forget.size(), forget) == 0) {
    const auto path = Unescape(line.substr(forget.size()));
    if (!path || !SafeRelativePath(*path, '/')) {
      why = "not a relative local path: \"" + line.substr(forget.size()) + "\"";
      return false;
    }
    Erase(*path);
    return true;
  }
  auto entry = ParseLine(line, why);
  if (!entry) return false;
  // ParseLine leaves the remote path in DOS bytes. It is converted with the page the record
  // already has, so the header must have been read before any change line is applied.
  if (const std::optional<TCodePage> page = Page())
    entry->remote_path = page->ToUtf8(entry->remote_path);
  Set(std::move(*entry));
  return true;
}

// Parse refuses two entries for one DOS path, but ApplyChangeLine does not look for them, so this
// finds such a pair afterwards. "README.TXT" and "readme.txt" collide, and the path of the later
// one is returned.
std::optional<std::string> SyncRecord::SharedDosPath() const {
  const TCodePage upper_in = Page().value_or(TCodePage());
  std::set<std::string> dos_paths;
  for (const auto& [path, e] : entries_)
    if (!dos_paths.insert(upper_in.Upper(e.remote_path)).second) return e.remote_path;
  return std::nullopt;
}

SyncRecord SyncRecord::Parse(const std::string& text, const std::string& source) {
  auto damaged = [&source](size_t line, const std::string& why) {
    return ESyncRecordError("The sync record " + source + " is damaged at line " +
                            std::to_string(line) + " (" + why +
                            "); move it away to start again with a first synchronisation");
  };
  SyncRecord record;
  std::vector<std::string> lines = Split(text, '\n');
  if (!text.empty() && text.back() == '\n') lines.pop_back();
  if (lines.empty() || lines[0] != kVersionLine) {
    if (!lines.empty() && IsLaterVersionLine(lines[0]))
      throw ESyncRecordError("The sync record " + source +
                             " was written by a later version of Parlane (\"" + lines[0] +
                             "\"; this one reads \"" + kVersionLine +
                             "\"); synchronise with that version, or move the record away to "
                             "start again with a first synchronisation");
    throw damaged(1, "it does not start with \"" + std::string(kVersionLine) + "\"");
  }
  size_t first = 1;
  const std::string dir_key = std::string(kRemoteDirectoryKey) + '\t';
  const std::string page_key = std::string(kCodePageKey) + '\t';
  std::optional<TCodePage> page;
  // The two header lines may come in either order, each at most once. A repeated one ends the loop
  // and is refused by ParseLine as an entry with the wrong number of fields.
  for (; first < lines.size(); ++first) {
    const std::string& line = lines[first];
    if (line.compare(0, dir_key.size(), dir_key) == 0 && record.remote_directory_.empty()) {
      auto dir = Unescape(line.substr(dir_key.size()));
      if (!dir || dir->empty()) throw damaged(first + 1, "no palmtop directory after its name");
      record.remote_directory_ = *dir;
    } else if (line.compare(0, page_key.size(), page_key) == 0 && !page) {
      int number = 0;
      if (!ParseInteger(line.substr(page_key.size()), number) || !TCodePage::Find(number))
        throw damaged(first + 1, "a code page other than " + TCodePage::NumbersText());
      page = TCodePage::Find(number);
    } else {
      break;
    }
  }
  // Without a page the names stay the bytes they were recorded as; the session refuses
  // such a record when one of them is not ASCII.
  auto text_of = [&page](const std::string& dos) { return page ? page->ToUtf8(dos) : dos; };
  if (page) record.code_page_ = page->Number();
  // Converted only now because the code page line may follow the directory line.
  record.remote_directory_ = text_of(record.remote_directory_);
  const TCodePage upper_in = page.value_or(TCodePage());
  std::set<std::string> dos_paths;  // upper case, as DOS compares them
  for (size_t i = first; i < lines.size(); ++i) {
    std::string why;
    auto entry = ParseLine(lines[i], why);
    if (!entry) throw damaged(i + 1, why);
    // Set would silently let the second line win, so a repeated path is caught before it.
    if (record.Find(entry->local_path)) throw damaged(i + 1, "a second line for one path");
    entry->remote_path = text_of(entry->remote_path);
    const std::string dos = upper_in.Upper(entry->remote_path);
    if (!dos_paths.insert(dos).second)
      throw damaged(i + 1, "a second line for the DOS path " + entry->remote_path);
    record.Set(std::move(*entry));
  }
  // A cut line can still parse: a nine-field put that lost its last two fields looks like a valid
  // seven-field one. The missing newline is what gives it away.
  if (!text.empty() && text.back() != '\n') throw damaged(lines.size(), "the last line is cut");
  return record;
}

SyncRecord SyncRecord::Load(const std::string& path) {
  auto unreadable = [](const std::string& what, const std::string& file) {
    return ESyncRecordError("Cannot read the sync " + what + " " + file + ": " +
                            std::strerror(errno));
  };
  std::string text;
  uint64_t number = 0;
  if (!ReadText(path, text, number)) {
    // No record file means a first synchronisation, so an empty record is returned and the journal
    // is not looked at.
    if (errno == ENOENT) return {};
    throw unreadable("record", path);
  }
  SyncRecord record = Parse(text, path);
  const std::string journal = SyncJournalPath(path);
  std::string lines;
  uint64_t unused = 0;
  // A missing journal is normal and leaves the record as parsed. Any other failure is thrown,
  // because going on would use a record that lacks its latest changes.
  if (ReadText(journal, lines, unused))
    ApplySyncJournal(record, journal, lines, text, number);
  else if (errno != ENOENT)
    throw unreadable("journal", journal);
  return record;
}

void SyncRecord::Save(const std::string& path) const {
  const std::string text = Format();
  const std::string temp = path + ".new";
  auto fail = [&](const std::string& what) {
    // The reason is taken before RemoveFile, which may set errno itself.
    const std::string reason = std::strerror(errno);
    local::RemoveFile(temp);
    return ESyncRecordError("Cannot " + what + " the sync record " + path + ": " + reason);
  };
  // Whatever a cut-off save left at the temporary name goes first: a link there would
  // otherwise be written through, into a file outside the record.
  local::RemoveFile(temp);
  const int fd = local::CreateNewFile(temp, 0644);
  if (fd < 0) throw fail("write");
  size_t done = 0;
  while (done < text.size()) {
    const long long n = local::WriteSome(fd, text.data() + done, text.size() - done);
    // A write may take only part of the text, so the loop goes on from done. A write of nothing
    // counts as a failure, or the loop would never end.
    if (n <= 0) {
      if (n == 0) errno = EIO;
      local::Close(fd);
      throw fail("write");
    }
    done += static_cast<size_t>(n);
  }
  // Flush and Close must both succeed before the replacement, so a failure in either leaves the
  // old record under its name.
  if (!local::Flush(fd)) {
    local::Close(fd);
    throw fail("write");
  }
  if (!local::Close(fd)) throw fail("write");
  if (!local::ReplaceFile(temp, path)) throw fail("replace");
}

}  // namespace filer
