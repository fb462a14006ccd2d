// The journal beside a sync record: while a synchronisation runs, each file's change to the
// record goes to the end of ".parlane-sync.journal" as one change line (the record's line
// for the file, or "forget" and its path) flushed to the disk, instead of the whole record
// being written again after every file. The run saves the record whole when it starts the
// journal and again at its end, when the journal goes; a run cut off leaves the journal,
// and the next SyncRecord::Load reads the record and then the journal's lines in order:
// what a record saved after every file would have held.
//
// The journal's first line, "parlane-sync-journal 1", the record file's number and a hash
// of its text (tab-separated), ties it to the record saved when it was started: once that
// record has been replaced (the run's last save was done before the journal could be
// removed, or the record was moved away or put back by hand) the journal is not read. A last
// line without its newline was cut off while it was written, and is left out, as if its
// file's change had not yet been recorded; any other damaged line makes the journal
// damaged.
#pragma once

#include <cstdint>
#include <string>

#include "sync_record.h"

namespace filer {

// The journal's path beside the record at record_path.
std::string SyncJournalPath(const std::string& record_path);

// Reads journal_text, the journal at journal_path, into record, the record as Load read it
// from record_text in the file numbered record_number (0 when not known). A journal tied
// to another record is left out. Raises ESyncRecordError for a damaged journal.
void ApplySyncJournal(SyncRecord& record, const std::string& journal_path,
                      const std::string& journal_text, const std::string& record_text,
                      uint64_t record_number);

class SyncJournal {
 public:
  SyncJournal() = default;
  SyncJournal(const SyncJournal&) = delete;
  SyncJournal& operator=(const SyncJournal&) = delete;
  // Closes the journal and leaves it where it is: a run that ends by an exception is a run
  // cut off.
  ~SyncJournal();

  bool Started() const { return fd_ >= 0; }
  // Saves record whole at record_path, flushed to the disk, and starts a journal beside it
  // tied to that save; a journal left there before (now a part of record) is replaced.
  // Raises ESyncRecordError when it cannot; the record is then as Save leaves it.
  void Start(const SyncRecord& record, const std::string& record_path);
  // Appends line (a change line with its newline) and flushes it to the disk. Raises
  // ESyncRecordError when it cannot.
  void Append(const std::string& line);
  // Saves record whole at record_path, flushed to the disk, and removes the journal beside
  // it, this one's or one a cut-off run left. Raises ESyncRecordError when the record
  // cannot be saved (the journal is then left as it was).
  void Fold(const SyncRecord& record, const std::string& record_path);
  // Closes the journal and leaves it where it is.
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
  uint64_t offset_ = 0;  // the bytes of whole lines written
};

}  // namespace filer
