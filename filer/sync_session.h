// One synchronisation of a local directory and a palmtop directory over one connection:
// Plan reads the record and walks both trees (one listing per palmtop directory), Run
// carries out a plan. The record is changed before and after every file (each change a
// line of its journal, flushed to the disk; sync_journal.h): before, the path is marked as
// a copy in hand, so a cut-off copy is finished by the next run and never taken as agreed;
// after, the state both sides now hold is recorded, so the next run does not copy it
// again. After a put the palmtop's size and date of the new file are read
// back and recorded, since the palmtop dates a file it receives itself.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "plan_runner.h"
#include "sync_journal.h"
#include "sync_pairs.h"
#include "sync_plan.h"

namespace filer {

class TFiler;

// A plan that deletes more than one run may without being told so (DeletionCapExceeded):
// the run stopped before changing anything.
class ESyncDeletionCap : public std::runtime_error {
 public:
  explicit ESyncDeletionCap(const std::string& why)
      : std::runtime_error("Stopped before deleting anything: " + why) {}
};

struct SyncSummary {
  size_t copied = 0;       // files copied either way
  size_t deleted = 0;      // files deleted on either side
  size_t left = 0;         // conflicts left alone
  size_t failed = 0;       // copies and deletions that failed
  size_t not_started = 0;  // copies and deletions not reached after a stop or a lost link
  int64_t bytes = 0;       // bytes of the files copied
  double seconds = 0;
  bool aborted = false;
  std::string link_lost;  // set when the link could not be connected again
  // A palmtop file a stopped put may have left cut short (its clean-up could not be done).
  std::string stopped_left;
  // Everything the plan asked for was done.
  bool AllDone() const {
    return left == 0 && failed == 0 && not_started == 0 && !aborted && link_lost.empty();
  }
};

// Seconds a plan's copies take at baud bit/s by the protocol's own cost: every block's
// framing and reply, and each file's opening, closing and look-up.
double EstimateSyncSeconds(const SyncPlan& plan, uint32_t baud);

class SyncSession {
 public:
  // filer must be connected; local_dir and remote_dir must exist; retries as for the
  // plan runner (a file broken by the link is copied again up to that many times).
  SyncSession(TFiler& filer, std::string local_dir, std::string remote_dir, int retries);

  // Reads the record, walks both trees and plans under options; progress, when set, is
  // told after each entry of either walk. Raises ESyncRecordError for a damaged record,
  // EInOutError when the local directory cannot be read, the link's exceptions, and
  // EWalkStopped when progress stops a walk.
  SyncPlan Plan(const SyncOptions& options, const WalkProgress& progress = {});
  // The plan of the last walks again under other options (no listing).
  SyncPlan Replan(const SyncOptions& options) const;
  // What the walks passed over (valid after Plan).
  const std::vector<WalkProblem>& problems() const { return scan_.problems; }

  // Progress over every copy of the run; the abort poll, after every block; the end of
  // every item that does something (ok false with the reason for a failure; a get left out
  // because the local file changed meanwhile comes as a kConflict item).
  std::function<void(const PlanProgress&)> OnProgress;
  std::function<bool()> OnCheckAbort;
  std::function<void(const SyncItem&, bool ok, const std::string& message)> OnItemEnd;

  // Lets Run carry out a plan whose deletions pass DeletionCapExceeded's limits.
  bool force_delete = false;

  // Carries out plan (one made by Plan, whose actions the caller may have changed:
  // a conflict settled, a row left out as kKeep). Raises ESyncDeletionCap, before
  // anything is done, for a plan that deletes too much without force_delete;
  // ESyncRecordError when the record cannot be saved, and what the callbacks raise.
  SyncSummary Run(const SyncPlan& plan);

 private:
  // Refuses a record made in another code page than the link's (or, naming none, one with
  // palmtop names above ASCII), and makes the record name the link's.
  void TakeCodePage();
  void RunCopies(const SyncPlan& plan, bool get, SyncSummary& summary);
  void RunDeletion(const SyncItem& item, SyncSummary& summary);
  void RecordAgreed(const SyncPair& pair, const LocalFileState& local,
                    const RemoteFileState& remote);
  void MarkPending(const SyncPair& pair, PendingCopy pending);
  // Keeps the record's change for local_path: a line of the journal, which the first
  // change of a run starts with a whole save.
  void Recorded(const std::string& local_path);
  std::string LocalPath(const std::string& relative) const;
  std::string RemotePath(const std::string& relative) const;
  void Ended(const SyncItem& item, bool ok, const std::string& message, SyncSummary& summary);

  TFiler& filer_;
  std::string local_dir_;
  std::string remote_dir_;  // with its closing backslash
  std::string record_path_;
  int retries_;
  SyncRecord record_;
  SyncJournal journal_;
  SyncScan scan_;
  // Progress of the copies of the whole run.
  int64_t bytes_before_ = 0;
  size_t files_before_ = 0;
  int64_t bytes_total_ = 0;
  size_t files_total_ = 0;
  double started_ = 0;
};

}  // namespace filer
