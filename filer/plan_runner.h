// Carries out a transfer plan over one connection: directories are made, files copied
// one after the other, each file that a link failure broke is copied again from its
// start on a fresh connection (link_retry.h), received files get the palmtop's date, and
// a summary counts what happened. Files sent are checked against a listing (the palmtop's
// replies do not tell whether it could keep a file): one of each directory, or one of each
// file's own name.
// Progress covers the whole plan; the abort poll runs after every block, as in a single
// transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_object.h"
#include "put_cleanup.h"
#include "transfer_plan.h"

namespace filer {

class TFiler;

struct PlanProgress {
  int64_t bytes_done = 0;              // of the files copied so far and of the one in hand
  int64_t bytes_total = 0;             // the plan's bytes_to_copy
  size_t files_done = 0;               // files ended (copied, skipped or failed)
  size_t files_total = 0;              // the plan's files_to_copy
  const TransferItem* item = nullptr;  // the item in hand
  double elapsed_seconds = 0;
  double bytes_per_second = 0;  // over the whole run so far; 0 until measurable
  double seconds_left = -1;     // at that rate; -1 while unknown
};

enum class ItemOutcome {
  kCopied,  // a file copied, or a directory made or found
  kSkipped,
  kFailed,
};

struct RunSummary {
  size_t copied = 0;       // files
  size_t skipped = 0;      // files and other entries left alone
  size_t failed = 0;       // files and directories
  size_t not_started = 0;  // files not copied after a stop (the one in hand too) or a lost link
  int64_t bytes = 0;       // bytes of the files copied
  double seconds = 0;
  bool aborted = false;      // the abort poll answered true
  std::string link_lost;     // set when the link could not be connected again
  bool link_broken = false;  // the run ended on a failure of the link: say no goodbye on it
  // Palmtop files a cut-short send may have left: their removal failed or could not be
  // checked (each also named in its item's message).
  std::vector<std::string> incomplete_left;
  // The send a stop cut short, and what became of its palmtop file; none otherwise.
  struct StoppedSend {
    std::string remote_path;
    // Its words: "no incomplete file is left on the palmtop", "C:\A.TXT on the palmtop is
    // unchanged", "an incomplete C:\A.TXT may be left on the palmtop" (kUnknown also when
    // the link no longer answered).
    PutCleanUpResult cleanup;
    bool MayBeLeft() const {
      return cleanup.outcome == PutCleanUp::kUnknown || cleanup.outcome == PutCleanUp::kStillThere;
    }
  };
  std::optional<StoppedSend> stopped_send;
};

// What became of the palmtop file a cut-short send left (a stop, a refused block, a short
// file): "; no incomplete file is left on the palmtop", or "; an incomplete PATH may be
// left on the palmtop".
std::string IncompleteFileNote(bool removed, const std::string& remote_path);

class PlanRunner {
 public:
  // filer must be connected; retries is how many more times a file broken by the link
  // is copied again (0 to 9).
  PlanRunner(TFiler& filer, int retries);

  // Called after every block and at the start of every file.
  std::function<void(const PlanProgress&)> OnProgress;
  // Polled after every block; true stops the run (the file in hand is not kept).
  std::function<bool()> OnCheckAbort;
  // Called as each item starts (files and directories alike).
  std::function<void(const TransferItem&)> OnItemStart;
  // Asked just before each file is copied: a reason returned fails the file with it,
  // and nothing of it is copied.
  std::function<std::optional<std::string>(const TransferItem&)> OnBeforeCopy;
  // Asked for a received file once it has arrived whole, just before it replaces its
  // destination: a reason returned keeps the destination as it is and fails the file.
  std::function<std::optional<std::string>(const TransferItem&)> OnBeforeReplace;
  // Called as each item ends, with a message for a failure or a skip.
  std::function<void(const TransferItem&, ItemOutcome, const std::string& message)> OnItemEnd;

  // How files sent are checked. One listing of each directory costs an exchange for every
  // entry it holds, which is cheapest when the run fills the directory; a listing of each
  // file's own name costs three exchanges a file, cheapest when a few files go into a
  // directory that holds many. By name, each file is checked as soon as it is sent.
  enum class SentCheck { kByDirectory, kByName };
  SentCheck sent_check = SentCheck::kByDirectory;

  // Within OnItemEnd of a file sent and copied: the palmtop's entry of it, from the
  // listing that checked it; null otherwise.
  const TFileObject* SentEntry() const { return sent_entry_; }

  // Runs plan. Failures of single items are counted and reported through OnItemEnd; a
  // link that cannot be connected again after a failure ends the run (link_lost), as
  // does a stop. Raises nothing from the link; raises what the callbacks raise.
  RunSummary Run(const TransferPlan& plan);

 private:
  ItemOutcome RunItem(const TransferItem& item, std::string* message);
  ItemOutcome MakeDirectory(const TransferItem& item, std::string* message);
  ItemOutcome CopyFile(const TransferItem& item, std::string* message);
  void Report(int64_t in_hand);
  void Reconnect();
  // Counts an ended item into the summary and reports it.
  void End(const TransferItem& item, ItemOutcome outcome, const std::string& message,
           int64_t bytes);
  // Checks the files sent (into one directory) against a listing, and ends them.
  void CheckSent();
  // Removes the cut-short file a send left at remote_path where the send changed it since
  // before (put_cleanup.h); returns the words for the user, after "; ".
  std::string DiscardIncomplete(const std::string& remote_path, const RemoteBefore& before);
  PutCleanUpResult CleanUp(const std::string& remote_path, const RemoteBefore& before);
  // After a stop request ended a wait in the middle of the send of remote_path: cleaned
  // up as a stop between blocks where the link still answered (PutFileAs closed the file),
  // else the link is broken and the file named as maybe left.
  void StoppedInSend(const std::string& remote_path, const RemoteBefore& before);
  // The listing that checks what is in unchecked_: of their directory, or of each name.
  TFileList ListSent();

  struct Sent {
    const TransferItem* item;
    int64_t bytes;        // as many as were sent
    RemoteBefore before;  // the palmtop's file of that name before the send
  };

  TFiler& filer_;
  int retries_;
  TransferDirection direction_ = TransferDirection::kReceive;
  PlanProgress progress_;
  int64_t done_before_ = 0;  // bytes of the files ended so far
  double started_ = 0;
  bool link_broken_ = false;  // the last item ended in a link failure
  bool aborted_ = false;
  int64_t last_moved_ = 0;       // bytes the last transfer moved
  RemoteBefore last_before_;     // the last send's file as it was before it
  std::vector<Sent> unchecked_;  // sent into one directory, not yet seen in its listing
  RunSummary summary_;
  struct FailedDirectory {
    std::string destination;  // with its separator at the end
    std::string reason;
  };
  std::vector<FailedDirectory> failed_directories_;
  const TFileObject* sent_entry_ = nullptr;  // see SentEntry()
};

}  // namespace filer
