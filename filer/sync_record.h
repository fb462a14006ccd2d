// The record of a synchronised pair: for every file the state both sides agreed on after
// the last synchronisation, kept as the text file ".parlane-sync" in the local directory.
// Each side is later compared only against its own recorded values, so a change of the
// PC's time zone or a palmtop clock that is off changes nothing.
//
// The file is text: the version line "parlane-sync 1", then the line "palmtop-directory",
// a tab and the palmtop directory of the pair (written since records name it; one without
// it belongs to whichever directory it is next used with), the line "code-page", a tab and
// the number of the code page the palmtop's names are kept in (written since records name
// it: the palmtop's names are written as their DOS bytes in that page, local names as
// they are on this side), then one tab-separated line per
// file: its state, the local path (relative, '/' between names), the local size and
// modification time (seconds.nanoseconds since 1970), the DOS path on the palmtop
// (relative, '\' between names), the remote size and the packed DOS date and time (8 hex
// digits). The pair of paths fixes how a local name maps to its DOS name. A state other
// than "agreed" marks a copy that was started and not yet recorded as done; its values
// are those agreed before it, or "-" when the file had none. A "put" line may go on with
// the bytes being sent and the packed DOS date (4 hex digits) of the day it started. Bytes
// below 0x20, '%' and 0x7F in a path are written as %XX.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "code_page.h"

namespace filer {

inline constexpr int64_t kNanosPerSecond = 1000000000;

// A local file as the synchroniser compares it.
struct LocalFileState {
  int64_t size = 0;
  int64_t mtime_ns = 0;  // modification time, nanoseconds since 1970 (UTC)
  bool operator==(const LocalFileState&) const = default;
};

// A palmtop file as the synchroniser compares it.
struct RemoteFileState {
  int64_t size = 0;
  uint32_t dos_date_time = 0;  // packed DOS date (high half) and time (low half)
  bool operator==(const RemoteFileState&) const = default;
};

// What both sides held when they last agreed.
struct AgreedState {
  LocalFileState local;
  RemoteFileState remote;
  bool operator==(const AgreedState&) const = default;
};

// A copy that was started and is not yet recorded as finished.
enum class PendingCopy { kNone, kPut, kGet };

// What a put that was started can have left on the palmtop if it was cut off: at most
// sent bytes, dated (by the palmtop, which dates what it receives) on the day of that run.
struct PutInHand {
  int64_t sent = 0;
  uint16_t dos_day = 0;  // packed DOS date (the high half of a date and time)
  bool operator==(const PutInHand&) const = default;
};

struct SyncRecordEntry {
  std::string local_path;             // relative to the local directory, '/' between names
  std::string remote_path;            // relative to the remote directory, '\' between DOS names
  std::optional<AgreedState> agreed;  // empty only for a pending copy of a new file
  PendingCopy pending = PendingCopy::kNone;
  std::optional<PutInHand> put;  // a pending put's, when its line says (records since it does)
  bool operator==(const SyncRecordEntry&) const = default;
};

// A record that cannot be read as one: the message names the file and the line.
class ESyncRecordError : public std::runtime_error {
 public:
  explicit ESyncRecordError(const std::string& message) : std::runtime_error(message) {}
};

// The file name of the record inside the local directory.
inline constexpr const char* kSyncRecordName = ".parlane-sync";

class SyncRecord {
 public:
  // The entries by local path.
  const std::map<std::string, SyncRecordEntry>& entries() const { return entries_; }
  const SyncRecordEntry* Find(const std::string& local_path) const;
  // Adds entry or replaces the one with its local path.
  void Set(SyncRecordEntry entry);
  void Erase(const std::string& local_path);
  bool Empty() const { return entries_.empty(); }
  // The palmtop directory the record belongs to (C:\MEMOS\), or empty when it does not
  // say.
  const std::string& remote_directory() const { return remote_directory_; }
  void set_remote_directory(std::string dir) { remote_directory_ = std::move(dir); }
  // The code page the record keeps the palmtop's names in (code_page.h), or nothing for a
  // record written before records named it: its palmtop names are then the bytes as they
  // were read, not converted.
  const std::optional<int>& code_page() const { return code_page_; }
  void set_code_page(int page) { code_page_ = page; }
  // True when every palmtop name of the record (and its directory) is ASCII, the same in
  // every code page.
  bool RemoteNamesAscii() const;

  // Reads the record at path; a missing file is an empty record (a first synchronisation).
  // A journal that a cut-off run left beside it (sync_journal.h) is read into it, so the
  // record is what it was after that run's last file. Raises ESyncRecordError for a file
  // that is not a record of this version or has a damaged line, for a damaged journal, and
  // for one that cannot be read.
  static SyncRecord Load(const std::string& path);
  // Replaces the file at path at once: writes a temporary file beside it and renames it
  // over path, so a reader sees the old record or the new one, never a part. The new file
  // is flushed to the disk first, so that it also outlasts a power cut. A run saves the
  // record whole only at its start and end; between, its journal keeps each change
  // (sync_journal.h). Raises ESyncRecordError when it cannot; path is then unchanged.
  void Save(const std::string& path) const;

  // The record's text and its reading; Parse raises ESyncRecordError naming source.
  std::string Format() const;
  static SyncRecord Parse(const std::string& text, const std::string& source);

  // One line, with its newline, that brings a record to this one's state for local_path:
  // the record's line for it, or "forget", a tab and the path when it has none.
  std::string ChangeLine(const std::string& local_path) const;
  // Carries out a change line (without its newline); false with the reason for a line
  // that is not one.
  bool ApplyChangeLine(const std::string& line, std::string& why);
  // A DOS path that two entries share (as DOS compares names), or nothing.
  std::optional<std::string> SharedDosPath() const;

 private:
  std::optional<TCodePage> Page() const;
  static std::string FormatEntry(const SyncRecordEntry& e, const std::optional<TCodePage>& page);

  std::map<std::string, SyncRecordEntry> entries_;
  std::string remote_directory_;
  std::optional<int> code_page_;
};

}  // namespace filer
