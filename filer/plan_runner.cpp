#include "plan_runner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "dos_date.h"
#include "dos_name_map.h"
#include "filer.h"
#include "link_retry.h"
#include "local_files.h"
#include "local_name.h"
#include "put_cleanup.h"
#include "remote_path.h"
#include "stop_request.h"
#include "temporary_file.h"

namespace filer {
namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool IsFileCopy(const TransferItem& item) {
  return item.kind == ItemKind::kFile && item.action == ItemAction::kCopy;
}

// Puts the transfer callbacks of a TFiler back as they were when the run ends.
class SavedCallbacks {
 public:
  explicit SavedCallbacks(TFiler& filer)
      : filer_(filer), progress_(filer.OnProgress), abort_(filer.OnCheckAbort) {}
  ~SavedCallbacks() {
    filer_.OnProgress = progress_;
    filer_.OnCheckAbort = abort_;
  }

 private:
  TFiler& filer_;
  decltype(TFiler::OnProgress) progress_;
  decltype(TFiler::OnCheckAbort) abort_;
};

}  // namespace

PlanRunner::PlanRunner(TFiler& filer, int retries) : filer_(filer), retries_(retries) {}

RunSummary PlanRunner::Run(const TransferPlan& plan) {
  SavedCallbacks saved(filer_);
  // A directory's stale temporary files are looked for once a run, at its first file.
  StaleScanOnce scan_once;
  direction_ = plan.direction;
  progress_ = {};
  progress_.bytes_total = plan.bytes_to_copy;
  progress_.files_total = plan.files_to_copy;
  done_before_ = 0;
  started_ = Now();
  link_broken_ = false;
  aborted_ = false;
  failed_directories_.clear();
  unchecked_.clear();
  summary_ = {};
  filer_.OnCheckAbort = [this] {
    if (!aborted_ && OnCheckAbort && OnCheckAbort()) aborted_ = true;
    return aborted_;
  };

  for (const TransferItem& item : plan.items) {
    const bool sending = direction_ == TransferDirection::kSend;
    const bool needs_link =
        item.action == ItemAction::kCopy || (item.action == ItemAction::kMakeDirectory && sending);
    // Files sent into one directory are checked together, once the run leaves it.
    if (sending && IsFileCopy(item) && !unchecked_.empty() &&
        RemoteParent(unchecked_.front().item->destination) != RemoteParent(item.destination))
      CheckSent();
    if (!aborted_ && summary_.link_lost.empty() && link_broken_ && needs_link) Reconnect();
    if (aborted_ || !summary_.link_lost.empty()) {
      if (IsFileCopy(item)) ++summary_.not_started;
      continue;
    }

    progress_.item = &item;
    if (OnItemStart) OnItemStart(item);
    std::string message;
    const ItemOutcome outcome = RunItem(item, &message);
    if (item.kind == ItemKind::kFile) {
      ++progress_.files_done;
      done_before_ += IsFileCopy(item) ? item.size : 0;
    }
    if (aborted_) {
      // The file in hand was stopped and nothing of it kept.
      if (IsFileCopy(item)) ++summary_.not_started;
      continue;
    }
    if (sending && IsFileCopy(item) && outcome == ItemOutcome::kCopied) {
      unchecked_.push_back({&item, last_moved_, last_before_});
      if (sent_check == SentCheck::kByName) CheckSent();
    } else {
      End(item, outcome, message, item.size);
    }
  }
  CheckSent();
  summary_.aborted = aborted_;
  summary_.link_broken = link_broken_ || !summary_.link_lost.empty();
  summary_.seconds = Now() - started_;
  return summary_;
}

void PlanRunner::Reconnect() {
  try {
    ReconnectAfterLinkFailure(filer_);
    link_broken_ = false;
  } catch (const ELinkError& e) {
    summary_.link_lost = e.what();
  }
}

void PlanRunner::End(const TransferItem& item, ItemOutcome outcome, const std::string& message,
                     int64_t bytes) {
  switch (outcome) {
    case ItemOutcome::kCopied:
      if (item.kind == ItemKind::kFile) {
        ++summary_.copied;
        summary_.bytes += bytes;
      }
      break;
    case ItemOutcome::kSkipped:
      ++summary_.skipped;
      break;
    case ItemOutcome::kFailed:
      ++summary_.failed;
      break;
  }
  if (OnItemEnd) OnItemEnd(item, outcome, message);
  if (item.kind == ItemKind::kFile) Report(0);
}

TFileList PlanRunner::ListSent() {
  TFileList list;
  if (sent_check == SentCheck::kByDirectory) {
    WithLinkRetries(filer_, retries_, [&] {
      list.clear();
      filer_.ReadDirectory(RemoteParent(unchecked_.front().item->destination) + "*.*", list);
    });
    return list;
  }
  for (const Sent& sent : unchecked_) {
    TFileList one;
    WithLinkRetries(filer_, retries_, [&] {
      one.clear();
      filer_.ReadDirectory(sent.item->destination, one);
    });
    for (auto& entry : one) list.push_back(std::move(entry));
  }
  return list;
}

void PlanRunner::CheckSent() {
  if (unchecked_.empty()) return;
  // The palmtop's replies do not say whether it could create or fill a file (a missing
  // directory, a full card); its entry does.
  TFileList list;
  std::string unread;
  // A link that did not answer a stop's close in its grace is not connected again after it.
  const bool stopped_unanswered = link_broken_ && StopRequested();
  if (link_broken_ && summary_.link_lost.empty() && !stopped_unanswered) Reconnect();
  if (!summary_.link_lost.empty()) {
    unread = summary_.link_lost;
  } else if (stopped_unanswered) {
    unread = "the palmtop did not answer after the stop";
  } else {
    try {
      list = ListSent();
    } catch (const ELinkError& e) {
      link_broken_ = true;
      unread = e.what();
    }
  }
  for (const Sent& sent : unchecked_) {
    const TransferItem& item = *sent.item;
    if (!unread.empty()) {
      End(item, ItemOutcome::kFailed,
          "sent, but the palmtop's directory could not be read: " + unread, 0);
      continue;
    }
    const std::string name = RemoteBaseName(item.destination);
    const TFileObject* found = nullptr;
    for (const auto& entry : list)
      if (SameDosName(entry.Name, name, filer_.CodePage) &&
          !entry.Object.Attributes().Contains(TFileAttr::ftDirectory))
        found = &entry.Object;
    if (!found) {
      End(item, ItemOutcome::kFailed, "it did not arrive on the palmtop", 0);
    } else if (static_cast<int64_t>(found->Size()) != sent.bytes) {
      // Cut short on the palmtop (a full card): it would pass for the whole file.
      const std::string held = "the palmtop holds " + std::to_string(found->Size()) + " of its " +
                               std::to_string(sent.bytes) + " bytes";
      End(item, ItemOutcome::kFailed, held + DiscardIncomplete(item.destination, sent.before), 0);
    } else {
      sent_entry_ = found;
      End(item, ItemOutcome::kCopied, "", sent.bytes);
      sent_entry_ = nullptr;
    }
  }
  unchecked_.clear();
}

ItemOutcome PlanRunner::RunItem(const TransferItem& item, std::string* message) {
  for (const auto& dir : failed_directories_) {
    if (item.destination.compare(0, dir.destination.size(), dir.destination) == 0) {
      *message = "its directory could not be made (" + dir.reason + ")";
      return ItemOutcome::kFailed;
    }
  }
  switch (item.action) {
    case ItemAction::kSkip:
      *message = item.note;
      return ItemOutcome::kSkipped;
    case ItemAction::kRefuse:
      *message = item.note;
      return ItemOutcome::kFailed;
    case ItemAction::kUseDirectory:
      return ItemOutcome::kCopied;
    case ItemAction::kMakeDirectory:
      return MakeDirectory(item, message);
    case ItemAction::kCopy:
      break;
  }
  if (item.kind == ItemKind::kDirectory) return MakeDirectory(item, message);
  if (OnBeforeCopy) {
    if (std::optional<std::string> reason = OnBeforeCopy(item)) {
      *message = *reason;
      return ItemOutcome::kFailed;
    }
  }
  return CopyFile(item, message);
}

ItemOutcome PlanRunner::MakeDirectory(const TransferItem& item, std::string* message) {
  bool made = false;
  if (direction_ == TransferDirection::kReceive) {
    local::FileInfo st;
    made = local::MakeDirectory(item.destination) ||
           (errno == EEXIST && local::Status(item.destination, &st) && st.IsDirectory());
    if (!made) *message = std::string("it cannot be made: ") + std::strerror(errno);
  } else {
    try {
      WithLinkRetries(filer_, retries_, [&] { made = filer_.MakeDirectory(item.destination); });
      if (!made) *message = "the palmtop did not make it";
    } catch (const ELinkError& e) {
      link_broken_ = true;
      *message = e.what();
    }
  }
  if (made) return ItemOutcome::kCopied;
  failed_directories_.push_back(
      {item.destination + (direction_ == TransferDirection::kReceive ? "/" : "\\"), *message});
  return ItemOutcome::kFailed;
}

ItemOutcome PlanRunner::CopyFile(const TransferItem& item, std::string* message) {
  const bool get = direction_ == TransferDirection::kReceive;
  int64_t& moved = last_moved_;
  moved = 0;
  filer_.OnProgress = [&](int64_t, int64_t, int64_t done) {
    moved = done;
    Report(std::min(done, item.size));
  };
  Report(0);
  std::optional<std::string> kept;
  if (get && OnBeforeReplace)
    filer_.OnBeforeReplace = [&] {
      kept = OnBeforeReplace(item);
      return !kept;
    };
  struct ProgressOff {
    TFiler& filer;
    ~ProgressOff() {
      filer.OnProgress = nullptr;
      filer.OnBeforeReplace = nullptr;
    }
  } progress_off{filer_};
  OperationResult code = OperationResult::kAborted;
  // A put: what the palmtop holds under the name before it begins, so that a failed put
  // removes only a file it changed.
  RemoteBefore before;
  // A receive: the entry as the plan listed it, whose size and date the file keeps.
  TFileObject listed;
  listed.Init(0, item.dos_date_time, static_cast<uint32_t>(item.size));
  // A link put in the destination's place since the plan was made is not written through.
  local::FileInfo in_place;
  if (get && local::LinkStatus(item.destination, &in_place) && in_place.IsSymlink()) {
    *message =
        "a symbolic link of that name is in the way (a received file is never written "
        "through a link)";
    return ItemOutcome::kFailed;
  }
  bool sending = false;  // the put's own requests have begun
  try {
    if (!get && item.remote_before) {
      before = *item.remote_before;
    } else if (!get) {
      WithLinkRetries(filer_, retries_, [&] { before = LookBeforePut(filer_, item.destination); });
    }
    sending = !get;
    code = TransferWithLinkRetries(filer_, retries_, [&] {
      moved = 0;
      // A receive keeps the file only at its listed size: a short block ends a receive,
      // so a read that failed on the palmtop would otherwise look like the end of it.
      return get ? filer_.GetListedFile(RemotePath(item.source), LocalPath(item.destination),
                                        listed)
                 : filer_.PutFileAs(LocalPath(item.source), RemotePath(item.destination));
    });
  } catch (const ELinkError& e) {
    link_broken_ = true;
    *message = e.what();
    return ItemOutcome::kFailed;
  } catch (const EInOutError& e) {
    *message = e.what();
    return ItemOutcome::kFailed;
  } catch (const EStopped&) {
    // A receive has closed the palmtop's file and left nothing locally: the stop goes on.
    if (!sending) throw;
    StoppedInSend(item.destination, before);
    return ItemOutcome::kFailed;
  }
  if (code == OperationResult::kWrongSize) {
    // The receive stops at the first block past the listed size: more is all it knows.
    *message = moved > item.size
                   ? "more than the " + std::to_string(item.size) + " listed bytes arrived"
                   : std::to_string(moved) + " of " + std::to_string(item.size) + " bytes arrived";
    return ItemOutcome::kFailed;
  }
  // A put stopped half-way leaves a truncated file that would pass for a whole one: it is
  // removed where the put changed it, and left where the palmtop never took the put.
  last_before_ = before;
  std::string cleaned;
  if (!get && TFiler::LeavesPartialRemoteFile(code)) {
    const PutCleanUpResult cleanup = CleanUp(item.destination, before);
    if (code == OperationResult::kAborted) summary_.stopped_send = {item.destination, cleanup};
    cleaned = "; " + cleanup.words;
  }
  if (code == OperationResult::kAborted) return ItemOutcome::kFailed;
  if (code == OperationResult::kLocalKept && kept) {
    *message = *kept;
    return ItemOutcome::kFailed;
  }
  if (code != (get ? OperationResult::kReceived : OperationResult::kSent)) {
    *message = DescribeTransferResult(code, direction_) + cleaned;
    return ItemOutcome::kFailed;
  }
  return ItemOutcome::kCopied;
}

std::string IncompleteFileNote(bool removed, const std::string& remote_path) {
  if (removed) return "; no incomplete file is left on the palmtop";
  return "; an incomplete " + Printable(remote_path) + " may be left on the palmtop";
}

std::string PlanRunner::DiscardIncomplete(const std::string& remote_path,
                                          const RemoteBefore& before) {
  return "; " + CleanUp(remote_path, before).words;
}

PutCleanUpResult PlanRunner::CleanUp(const std::string& remote_path, const RemoteBefore& before) {
  // After a stop the request is cleared, so that the clean-up's requests go out; a second
  // stop ends them too.
  if (aborted_) ClearStopRequest();
  const PutCleanUpResult result = CleanUpFailedPut(filer_, remote_path, before);
  if (result.outcome == PutCleanUp::kUnknown) link_broken_ = true;
  if (result.outcome == PutCleanUp::kUnknown || result.outcome == PutCleanUp::kStillThere)
    summary_.incomplete_left.push_back(remote_path);
  return result;
}

void PlanRunner::StoppedInSend(const std::string& remote_path, const RemoteBefore& before) {
  aborted_ = true;
  last_before_ = before;
  if (filer_.IsConnected()) {
    summary_.stopped_send = {remote_path, CleanUp(remote_path, before)};
    return;
  }
  // The close went unanswered within the stop's grace: nothing more is asked of the link.
  link_broken_ = true;
  summary_.incomplete_left.push_back(remote_path);
  summary_.stopped_send = {
      remote_path, {PutCleanUp::kUnknown, IncompleteFileNote(false, remote_path).substr(2)}};
}

void PlanRunner::Report(int64_t in_hand) {
  if (!OnProgress) return;
  progress_.bytes_done = done_before_ + in_hand;
  progress_.elapsed_seconds = Now() - started_;
  const bool measurable = progress_.bytes_done > 0 && progress_.elapsed_seconds >= 0.001;
  progress_.bytes_per_second =
      measurable ? static_cast<double>(progress_.bytes_done) / progress_.elapsed_seconds : 0;
  progress_.seconds_left = measurable
                               ? static_cast<double>(progress_.bytes_total - progress_.bytes_done) /
                                     progress_.bytes_per_second
                               : -1;
  if (progress_.seconds_left < 0 && measurable) progress_.seconds_left = 0;
  OnProgress(progress_);
}

}  // namespace filer
