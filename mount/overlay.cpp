/*
 * Keeps a map from upper-cased DOS path to the name and time recorded for that entry, loaded from
 * a text file when the object is built. Find returns a record only while it still matches the
 * entry the caller has listed, and Recorded skips that test. Set, Erase and Move edit the map and
 * raise changed_, and Save writes the whole file again only when that flag is up. Format and Parse
 * are the two halves of the file format: a header line, then six tab-separated fields for each
 * record.
 */
#include "overlay.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "entry_stat.h"
#include "line_escape.h"
#include "local_name.h"
#include "state_folder.h"

namespace mount {
namespace {

constexpr const char* kHeader = "parlane-mount overlay 1";

// Empty fields are kept, so a record with no name, whose line ends in a tab, still splits into
// six.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    const size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return fields;
    at = tab + 1;
  }
}

// Takes digits only, so a sign or a space is refused. The value is written even when it is out of
// range: use it only on true.
bool ReadNumber(const std::string& text, long long low, long long high, long long* value) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *value = std::stoll(text);
  return *value >= low && *value <= high;
}

}  // namespace

bool OverlayRecord::operator==(const OverlayRecord& other) const {
  // Comparing has_value first makes it sound to dereference other.mtime once mtime is known to be
  // set.
  const bool same_time =
      mtime.has_value() == other.mtime.has_value() &&
      (!mtime || (mtime->tv_sec == other.mtime->tv_sec && mtime->tv_nsec == other.mtime->tv_nsec));
  return name == other.name && is_directory == other.is_directory && size == other.size &&
         date_time == other.date_time && same_time;
}

bool RecordHolds(const OverlayRecord& record, const filer::TFileObject& entry) {
  // If either side is a directory, both must be; size and date are then ignored.
  if (record.is_directory || IsDirectory(entry)) return record.is_directory && IsDirectory(entry);
  return record.size == static_cast<int64_t>(entry.Size()) && record.date_time == entry.DateTime;
}

Overlay::Overlay(std::string file) : file_(std::move(file)) {
  if (file_.empty()) return;
  std::string text;
  if (!ReadWholeFile(file_, &text)) return;  // none yet
  std::string error;
  records_ = Parse(text, &error);
  if (!error.empty())
    std::fprintf(stderr, "parlane-mount: the overlay %s is damaged (%s); its names are not shown\n",
                 filer::Printable(file_).c_str(), error.c_str());
}

std::string Overlay::Key(const std::string& dos_path) {
  std::string key = dos_path;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

const OverlayRecord* Overlay::Find(const std::string& dos_path,
                                   const filer::TFileObject& entry) const {
  const OverlayRecord* record = Recorded(dos_path);
  return record && RecordHolds(*record, entry) ? record : nullptr;
}

// The pointer leads into the map: a later Set of the same path changes what it shows, and Erase or
// Move leaves it dangling.
const OverlayRecord* Overlay::Recorded(const std::string& dos_path) const {
  const auto it = records_.find(Key(dos_path));
  return it == records_.end() ? nullptr : &it->second;
}

void Overlay::Set(const std::string& dos_path, OverlayRecord record) {
  OverlayRecord& kept = records_[Key(dos_path)];
  // An equal record leaves changed_ alone, which spares a rewrite of the file at the next Save.
  if (kept == record) return;
  kept = std::move(record);
  changed_ = true;
}

void Overlay::Erase(const std::string& dos_path) {
  const std::string key = Key(dos_path);
  changed_ |= records_.erase(key) > 0;
  // The backslash limits the sweep to the directory's contents: erasing C:\DATA takes
  // C:\DATA\MEMO.TXT but not C:\DATA2. Keys with this prefix are neighbours in the sorted map, so
  // the loop stops at the first that lacks it.
  const std::string below = key + '\\';
  auto it = records_.lower_bound(below);
  while (it != records_.end() && it->first.compare(0, below.size(), below) == 0) {
    it = records_.erase(it);
    changed_ = true;
  }
}

void Overlay::Move(const std::string& from, const std::string& to) {
  const auto it = records_.find(Key(from));
  if (it == records_.end()) return;
  OverlayRecord record = std::move(it->second);
  // Erased before the insert, so that a move between two spellings of one key does not delete the
  // record it has just placed.
  records_.erase(it);
  records_[Key(to)] = std::move(record);
  changed_ = true;
}

void Overlay::Save(bool durable) {
  if (!changed_ || file_.empty()) return;
  ReplaceFile(file_, Format(), durable);
  // Reached only if ReplaceFile did not throw; after a failure the next Save tries again.
  changed_ = false;
}

std::string Overlay::Format() const {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [path, record] : records_) {
    std::string time = "-";
    if (record.mtime) {
      char nsec[16];
      // Padded to nine digits so the text reads as a decimal fraction: 5000000 ns after second 12
      // gives 12.005000000.
      std::snprintf(nsec, sizeof nsec, "%09ld", static_cast<long>(record.mtime->tv_nsec));
      time = std::to_string(static_cast<long long>(record.mtime->tv_sec)) + "." + nsec;
    }
    text += std::string(record.is_directory ? "D" : "F") + "\t" + std::to_string(record.size) +
            "\t" + std::to_string(record.date_time) + "\t" + time + "\t" + EscapeField(path) +
            "\t" + EscapeField(record.name) + "\n";
  }
  return text;
}

// All or nothing: one bad line discards every record. The error is written only on failure, so the
// caller passes it in empty.
std::map<std::string, OverlayRecord> Overlay::Parse(const std::string& text, std::string* error) {
  std::map<std::string, OverlayRecord> records;
  std::istringstream in(text);
  std::string line;
  size_t number = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return std::map<std::string, OverlayRecord>{};
  };
  while (std::getline(in, line)) {
    ++number;
    if (number == 1) {
      if (line != kHeader) return fail("not an overlay of this version");
      continue;
    }
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() != 6) return fail("not six fields");
    OverlayRecord record;
    if (fields[0] != "F" && fields[0] != "D") return fail("neither a file nor a directory");
    record.is_directory = fields[0] == "D";
    long long size = 0, date_time = 0;
    if (!ReadNumber(fields[1], 0, 0xFFFFFFFFLL, &size)) return fail("a bad size");
    if (!ReadNumber(fields[2], 0, 0xFFFFFFFFLL, &date_time)) return fail("a bad DOS date");
    record.size = size;
    record.date_time = static_cast<uint32_t>(date_time);
    if (fields[3] != "-") {
      const size_t dot = fields[3].find('.');
      long long sec = 0, nsec = 0;
      if (dot == std::string::npos || !ReadNumber(fields[3].substr(0, dot), 0, 1LL << 40, &sec) ||
          !ReadNumber(fields[3].substr(dot + 1), 0, 999999999, &nsec))
        return fail("a bad time");
      record.mtime = timespec{static_cast<time_t>(sec), static_cast<long>(nsec)};
    }
    std::string path;
    if (!UnescapeField(fields[4], &path) || path.size() < 3 || path[1] != ':')
      return fail("a bad palmtop path");
    // The name is shown as a single directory entry, so it may not hold a separator or be a dot
    // name. An empty one passes, for a record that keeps only a time.
    if (!UnescapeField(fields[5], &record.name) || record.name.find('/') != std::string::npos ||
        record.name.find('\0') != std::string::npos || record.name == "." || record.name == "..")
      return fail("a bad name");
    // Keyed afresh, so a path in lower case is still found; of two lines for one path, the later
    // wins.
    records[Key(path)] = std::move(record);
  }
  if (number == 0) return fail("empty");
  return records;
}

}  // namespace mount
