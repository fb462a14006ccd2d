#include "sync_journal.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "local_files.h"

namespace filer {
namespace {

constexpr const char* kTieHead = "parlane-sync-journal 1\t";

// FNV-1a, 64 bits: tells one record's text from another's, not proof against tampering.
uint64_t TextHash(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string TieLine(uint64_t record_number, const std::string& record_text) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(TextHash(record_text)));
  return kTieHead + std::to_string(record_number) + '\t' + hash + '\n';
}

// The record number and hash of a first line, or false when it is not one.
bool ParseTie(const std::string& line, uint64_t& number, uint64_t& hash) {
  const std::string head = kTieHead;
  if (line.compare(0, head.size(), head) != 0) return false;
  const size_t tab = line.find('\t', head.size());
  if (tab == std::string::npos || line.size() - tab - 1 != 16) return false;
  const char* begin = line.data() + head.size();
  const char* middle = line.data() + tab;
  const char* end = line.data() + line.size();
  auto [at, ec] = std::from_chars(begin, middle, number);
  if (ec != std::errc() || at != middle || begin == middle) return false;
  auto [at2, ec2] = std::from_chars(middle + 1, end, hash, 16);
  return ec2 == std::errc() && at2 == end;
}

}  // namespace

std::string SyncJournalPath(const std::string& record_path) { return record_path + ".journal"; }

void ApplySyncJournal(SyncRecord& record, const std::string& journal_path,
                      const std::string& journal_text, const std::string& record_text,
                      uint64_t record_number) {
  auto damaged = [&journal_path](const std::string& why) {
    return ESyncRecordError("The sync journal " + journal_path + " is damaged " + why +
                            "; move it and the sync record beside it away to start again with "
                            "a first synchronisation");
  };
  // What follows the last newline was being written when the run was cut off.
  const size_t end = journal_text.rfind('\n');
  if (end == std::string::npos) return;
  std::vector<std::string> lines;
  for (size_t start = 0; start <= end;) {
    const size_t stop = journal_text.find('\n', start);
    lines.push_back(journal_text.substr(start, stop - start));
    start = stop + 1;
  }
  uint64_t number = 0;
  uint64_t hash = 0;
  if (!ParseTie(lines[0], number, hash))
    throw damaged("at line 1 (it does not start with \"" +
                  std::string(kTieHead, std::strlen(kTieHead) - 1) + "\")");
  // A journal of a record since replaced is a part of that record, or of none.
  if (hash != TextHash(record_text)) return;
  if (number != 0 && record_number != 0 && number != record_number) return;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string why;
    if (!record.ApplyChangeLine(lines[i], why))
      throw damaged("at line " + std::to_string(i + 1) + " (" + why + ")");
  }
  if (const auto shared = record.SharedDosPath())
    throw damaged("(two files on the DOS path " + *shared + ")");
}

SyncJournal::~SyncJournal() { Close(); }

void SyncJournal::Close() {
  if (fd_ >= 0) local::Close(fd_);
  fd_ = -1;
}

void SyncJournal::Start(const SyncRecord& record, const std::string& record_path) {
  Close();
  const std::string text = record.Format();
  record.Save(record_path);
  local::FileInfo st;
  const uint64_t number = local::Status(record_path, &st) ? st.ino : 0;
  path_ = SyncJournalPath(record_path);
  offset_ = 0;
  // The journal left before is a part of the record just saved. Removed first, so that a
  // link at its name is not written through.
  local::RemoveFile(path_);
  fd_ = local::CreateNewFile(path_, 0644);
  if (fd_ < 0)
    throw ESyncRecordError("Cannot write the sync journal " + path_ + ": " + std::strerror(errno));
  Append(TieLine(number, text));
}

void SyncJournal::Append(const std::string& line) {
  auto fail = [this] {
    const std::string reason = std::strerror(errno);
    // What went in of the line would be a damaged line inside the journal once another
    // followed it; the journal stops here.
    local::Truncate(fd_, offset_);
    Close();
    return ESyncRecordError("Cannot write the sync journal " + path_ + ": " + reason);
  };
  size_t done = 0;
  while (done < line.size()) {
    const long long n = local::WriteSome(fd_, line.data() + done, line.size() - done);
    if (n <= 0) {
      if (n == 0) errno = EIO;
      throw fail();
    }
    done += static_cast<size_t>(n);
  }
  if (!local::Flush(fd_)) throw fail();
  offset_ += line.size();
}

void SyncJournal::Fold(const SyncRecord& record, const std::string& record_path) {
  record.Save(record_path);
  Close();
  // The saved record holds every line of the journal, and is no longer the record the
  // journal is tied to: a journal left by a failed removal is never read.
  local::RemoveFile(SyncJournalPath(record_path));
}

}  // namespace filer
