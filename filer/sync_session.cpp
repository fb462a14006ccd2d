#include "sync_session.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <set>

#include "dos_date.h"
#include "dos_name_map.h"
#include "filer.h"
#include "link_retry.h"
#include "local_files.h"
#include "remote_path.h"
#include "sync_planner.h"

namespace filer {
namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The state of a local file as the walk gives it, or nothing when it is not there as a
// regular file.
std::optional<LocalFileState> LocalState(const std::string& path) {
  local::FileInfo st;
  if (!local::Status(path, &st) || !st.IsRegular()) return std::nullopt;
  return LocalFileState{static_cast<int64_t>(st.size), st.mtime_ns};
}

// The directories above relative (separator between names), outermost first.
std::vector<std::string> Parents(const std::string& relative, char separator) {
  std::vector<std::string> parents;
  for (size_t at = relative.find(separator); at != std::string::npos;
       at = relative.find(separator, at + 1))
    parents.push_back(relative.substr(0, at));
  return parents;
}

// The first directory above relative (below root) that is there but is no directory of
// its own (a symbolic link, a file), or nothing.
std::optional<std::string> NotADirectory(const std::string& root, const std::string& relative) {
  for (const std::string& dir : Parents(relative, '/')) {
    local::FileInfo st;
    if (local::LinkStatus(root + "/" + dir, &st) && !st.IsDirectory()) return dir;
  }
  return std::nullopt;
}

}  // namespace

double EstimateSyncSeconds(const SyncPlan& plan, uint32_t baud) {
  // A block moves 2048 data bytes with about 32 bytes of framing for its request and reply;
  // a data byte 0x10 goes twice (1 in 256 of arbitrary data); opening, closing and the
  // look-up after a put cost about 200 bytes a file. Ten bits a byte on the line.
  constexpr double kBlockFraming = 32, kPerFile = 200;
  double line_bytes = 0;
  for (const SyncItem& item : plan.items) {
    const int64_t bytes = item.Bytes();
    if (item.action != SyncAction::kGet && item.action != SyncAction::kPut) continue;
    const double blocks = static_cast<double>((bytes + 2047) / 2048) + 1;
    line_bytes += static_cast<double>(bytes) * (1 + 1.0 / 256) + blocks * kBlockFraming + kPerFile;
  }
  return baud == 0 ? 0 : line_bytes * 10 / baud;
}

SyncSession::SyncSession(TFiler& filer, std::string local_dir, std::string remote_dir, int retries)
    : filer_(filer),
      local_dir_(std::move(local_dir)),
      remote_dir_(RemoteDirectory(remote_dir)),
      record_path_(local_dir_ + "/" + kSyncRecordName),
      retries_(retries) {}

SyncPlan SyncSession::Plan(const SyncOptions& options, const WalkProgress& progress) {
  record_ = SyncRecord::Load(record_path_);
  TakeCodePage();
  // A record compared with another palmtop directory would take every file it names and
  // that directory lacks for deleted there (and with deletions allowed, delete it here).
  const std::string& paired = record_.remote_directory();
  if (!paired.empty() &&
      DosUpper(filer_.CodePage, paired) != DosUpper(filer_.CodePage, remote_dir_))
    throw ESyncRecordError("The sync record " + record_path_ +
                           " belongs to the palmtop directory " + paired + ", not " + remote_dir_ +
                           ": synchronise with that directory, or move the record away to start "
                           "a first synchronisation with this one");
  record_.set_remote_directory(remote_dir_);
  const LocalTree local = WalkLocalTree(local_dir_, progress);
  const RemoteTree remote = WalkRemoteTree(filer_, remote_dir_, retries_, progress);
  scan_ = PairSyncTrees(local, remote, record_, filer_.CodePage);
  return PlanSync(scan_.pairs, options);
}

void SyncSession::TakeCodePage() {
  // The record keeps the palmtop's names as its bytes: read in another code page, each
  // recorded name would stand for other letters than the file it was recorded with.
  const int link_page = filer_.CodePage.Number();
  if (const auto page = record_.code_page()) {
    if (*page != link_page)
      throw ESyncRecordError(
          "The sync record " + record_path_ + " holds the palmtop's names in code page " +
          std::to_string(*page) + ", and the link now reads them in code page " +
          std::to_string(link_page) + ": synchronise with code page " + std::to_string(*page) +
          ", or move the record away to start a first synchronisation");
  } else if (!record_.RemoteNamesAscii()) {
    // Written before names were converted: its names above ASCII were copied as their bytes.
    throw ESyncRecordError("The sync record " + record_path_ +
                           " names no code page and holds palmtop names that are not ASCII: "
                           "move it away to start a first synchronisation");
  }
  record_.set_code_page(link_page);
}

SyncPlan SyncSession::Replan(const SyncOptions& options) const {
  return PlanSync(scan_.pairs, options);
}

std::string SyncSession::LocalPath(const std::string& relative) const {
  return local_dir_ + "/" + relative;
}

std::string SyncSession::RemotePath(const std::string& relative) const {
  return remote_dir_ + relative;
}

void SyncSession::RecordAgreed(const SyncPair& pair, const LocalFileState& local,
                               const RemoteFileState& remote) {
  record_.Set({pair.local_path, pair.remote_path, AgreedState{local, remote}, PendingCopy::kNone,
               std::nullopt});
}

void SyncSession::MarkPending(const SyncPair& pair, PendingCopy pending) {
  const SyncRecordEntry* known = record_.Find(pair.local_path);
  SyncRecordEntry entry{pair.local_path, pair.remote_path,
                        known ? known->agreed : std::optional<AgreedState>(), pending,
                        std::nullopt};
  // The palmtop dates what it receives by its own clock: the day of the run is what a
  // later run can tell the put's leftover by.
  if (pending == PendingCopy::kPut && pair.local)
    entry.put = PutInHand{pair.local->size,
                          static_cast<uint16_t>(UnixToDosDateTime(std::time(nullptr)) >> 16)};
  record_.Set(std::move(entry));
  Recorded(pair.local_path);
}

void SyncSession::Recorded(const std::string& local_path) {
  if (journal_.Started())
    journal_.Append(record_.ChangeLine(local_path));
  else
    journal_.Start(record_, record_path_);
}

void SyncSession::Ended(const SyncItem& item, bool ok, const std::string& message,
                        SyncSummary& summary) {
  if (!ok) ++summary.failed;
  if (OnItemEnd) OnItemEnd(item, ok, message);
}

SyncSummary SyncSession::Run(const SyncPlan& plan) {
  if (!force_delete) {
    if (auto why = DeletionCapExceeded(plan)) throw ESyncDeletionCap(*why);
  }
  SyncSummary summary;
  started_ = Now();
  bytes_before_ = 0;
  files_before_ = 0;
  const SyncTotals totals = plan.Totals();
  bytes_total_ = totals.get_bytes + totals.put_bytes;
  files_total_ = static_cast<size_t>(totals.gets + totals.puts);

  // A journal still open here is that of a run of this session cut off by an exception:
  // the record as it stands is saved again with this run's first change.
  journal_.Close();
  // What only the record learns; saved with the first file's change, or at the end.
  for (const SyncItem& item : plan.items) {
    if (item.action == SyncAction::kAgree) {
      RecordAgreed(item.pair, *item.pair.local, *item.pair.remote);
    } else if (item.action == SyncAction::kForget) {
      record_.Erase(item.pair.local_path);
    } else if (item.action == SyncAction::kConflict) {
      ++summary.left;
    }
  }

  // A file whose name a directory now takes on its side goes before the copies that need
  // the name; every other deletion after the copies.
  const auto deletions = [&](bool of_clashes) {
    for (const SyncItem& item : plan.items) {
      if (item.action != SyncAction::kDeleteLocal && item.action != SyncAction::kDeleteRemote)
        continue;
      if (item.pair.kind_clash.empty() == of_clashes) continue;
      if (summary.aborted || !summary.link_lost.empty()) {
        ++summary.not_started;
        continue;
      }
      RunDeletion(item, summary);
    }
  };
  deletions(true);
  RunCopies(plan, true, summary);
  RunCopies(plan, false, summary);
  deletions(false);
  journal_.Fold(record_, record_path_);
  summary.seconds = Now() - started_;
  return summary;
}

void SyncSession::RunCopies(const SyncPlan& plan, bool get, SyncSummary& summary) {
  const SyncAction action = get ? SyncAction::kGet : SyncAction::kPut;
  TransferPlan copies;
  copies.direction = get ? TransferDirection::kReceive : TransferDirection::kSend;
  std::vector<const SyncItem*> owners;  // the sync item of each transfer item, or null
  std::set<std::string> made;
  for (const SyncItem& item : plan.items) {
    if (item.action != action) continue;
    if (get) {
      // A file goes only into real directories of the tree: one that is a symbolic link
      // (the walk did not enter it) could lead the palmtop's file out of the tree.
      if (auto blocked = NotADirectory(local_dir_, item.pair.local_path)) {
        Ended(item, false, "its local directory " + *blocked + " is not a plain directory",
              summary);
        continue;
      }
    }
    // Directories missing on the receiving side, outermost first.
    for (const std::string& dir :
         Parents(get ? item.pair.local_path : item.pair.remote_path, get ? '/' : '\\')) {
      const bool there = get ? scan_.local_dirs.count(dir) > 0
                             : scan_.remote_dirs.count(DosUpper(filer_.CodePage, dir)) > 0;
      if (there || !made.insert(DosUpper(filer_.CodePage, dir)).second) continue;
      TransferItem make;
      make.kind = ItemKind::kDirectory;
      make.action = ItemAction::kMakeDirectory;
      make.destination = get ? LocalPath(dir) : RemotePath(dir);
      make.shown = make.shown_destination = dir;
      copies.Add(std::move(make));
      owners.push_back(nullptr);
    }
    TransferItem copy;
    copy.kind = ItemKind::kFile;
    copy.action = ItemAction::kCopy;
    copy.source = get ? RemotePath(item.pair.remote_path) : LocalPath(item.pair.local_path);
    copy.destination = get ? LocalPath(item.pair.local_path) : RemotePath(item.pair.remote_path);
    copy.shown = item.pair.local_path;
    copy.shown_destination = get ? item.pair.local_path : item.pair.remote_path;
    copy.size = item.Bytes();
    copy.dos_date_time = get ? item.pair.remote->dos_date_time : 0;
    if (!get) {
      // The walk listed the palmtop's file (or found none): what a failed put compares
      // with, so no search of the name goes out before the put.
      const auto& there = item.pair.remote;
      copy.remote_before =
          RemoteBefore{there.has_value(), there ? static_cast<uint32_t>(there->size) : 0u,
                       there ? there->dos_date_time : 0u};
    }
    copies.Add(std::move(copy));
    owners.push_back(&item);
  }
  if (copies.items.empty()) return;
  if (summary.aborted || !summary.link_lost.empty()) {
    summary.not_started += copies.files_to_copy;
    return;
  }

  auto owner = [&](const TransferItem& t) {
    return owners[static_cast<size_t>(&t - &copies.items[0])];
  };
  PlanRunner runner(filer_, retries_);
  // A sync sends a few changed files into directories that hold many.
  runner.sent_check = PlanRunner::SentCheck::kByName;
  runner.OnCheckAbort = OnCheckAbort;
  runner.OnProgress = [this](const PlanProgress& p) {
    if (!OnProgress) return;
    PlanProgress all = p;
    all.bytes_done = bytes_before_ + p.bytes_done;
    all.bytes_total = bytes_total_;
    all.files_done = files_before_ + p.files_done;
    all.files_total = files_total_;
    all.elapsed_seconds = Now() - started_;
    const bool measurable = all.bytes_done > 0 && all.elapsed_seconds >= 0.001;
    all.bytes_per_second =
        measurable ? static_cast<double>(all.bytes_done) / all.elapsed_seconds : 0;
    all.seconds_left =
        measurable ? static_cast<double>(all.bytes_total - all.bytes_done) / all.bytes_per_second
                   : -1;
    OnProgress(all);
  };
  runner.OnItemStart = [&](const TransferItem& t) {
    if (const SyncItem* item = owner(t))
      MarkPending(item->pair, get ? PendingCopy::kGet : PendingCopy::kPut);
  };
  // Files whose local copy was edited since the plan: conflicts, not failures.
  std::set<const TransferItem*> kept;
  if (get) {
    // A local file edited since the plan was made (the window's plan can stay open a long
    // while) or while the palmtop's copy arrived is the user's work: the palmtop's copy must
    // not replace it. It is looked at before the copy and again just before the replace.
    const auto edited = [&](const char* when) {
      return [&, when](const TransferItem& t) -> std::optional<std::string> {
        const SyncItem* item = owner(t);
        if (!item || LocalState(t.destination) == item->pair.local) return std::nullopt;
        kept.insert(&t);
        return std::string("changed here ") + when;
      };
    };
    runner.OnBeforeCopy = edited("since the plan was made");
    runner.OnBeforeReplace = edited("while the palmtop's copy arrived");
  }
  runner.OnItemEnd = [&](const TransferItem& t, ItemOutcome outcome, const std::string& message) {
    const SyncItem* item = owner(t);
    if (!item) {
      // A directory that could not be made fails the files below it, each reported.
      return;
    }
    if (outcome != ItemOutcome::kCopied && kept.count(&t)) {
      // Both sides changed: the record goes back to what it held before the copy, so the
      // next run sees the conflict too.
      const SyncRecordEntry* known = record_.Find(item->pair.local_path);
      if (known && known->agreed)
        RecordAgreed(item->pair, known->agreed->local, known->agreed->remote);
      else
        record_.Erase(item->pair.local_path);
      Recorded(item->pair.local_path);
      SyncItem conflict = *item;
      conflict.action = SyncAction::kConflict;
      conflict.reason = message;
      ++summary.left;
      if (OnItemEnd) OnItemEnd(conflict, false, message);
      return;
    }
    if (outcome != ItemOutcome::kCopied) {
      Ended(*item, false, message, summary);
      return;
    }
    const SyncPair& pair = item->pair;
    if (get) {
      const auto local = LocalState(t.destination);
      if (!local) {
        Ended(*item, false, "the received file is not there", summary);
        return;
      }
      RecordAgreed(pair, *local, *pair.remote);
    } else {
      // The runner found the file whole in a listing of its name: that entry's size and
      // date are what the next sync will see on the palmtop.
      const TFileObject* entry = runner.SentEntry();
      if (!entry) {
        Ended(*item, false, "it did not arrive on the palmtop", summary);
        return;
      }
      const RemoteFileState remote{entry->Size(), entry->DateTime};
      if (remote.size != pair.local->size) {
        Ended(*item, false,
              "the palmtop holds " + std::to_string(remote.size) + " of " +
                  std::to_string(pair.local->size) + " bytes",
              summary);
        return;
      }
      RecordAgreed(pair, *pair.local, remote);
    }
    Recorded(pair.local_path);
    ++summary.copied;
    summary.bytes += t.size;
    Ended(*item, true, {}, summary);
  };

  const RunSummary run = runner.Run(copies);
  bytes_before_ += copies.bytes_to_copy;
  files_before_ += copies.files_to_copy;
  summary.not_started += run.not_started;
  summary.aborted = summary.aborted || run.aborted;
  if (run.stopped_send && run.stopped_send->MayBeLeft())
    summary.stopped_left = run.stopped_send->remote_path;
  if (!run.link_lost.empty()) summary.link_lost = run.link_lost;
}

void SyncSession::RunDeletion(const SyncItem& item, SyncSummary& summary) {
  const SyncPair& pair = item.pair;
  if (item.action == SyncAction::kDeleteLocal) {
    const std::string path = LocalPath(pair.local_path);
    // The file must still be the one the plan saw: a change since is the user's work.
    if (LocalState(path) != pair.local) {
      Ended(item, false, "changed since the plan was made", summary);
      return;
    }
    if (!local::RemoveFile(path) && errno != ENOENT) {
      Ended(item, false, std::string("cannot be deleted: ") + std::strerror(errno), summary);
      return;
    }
  } else {
    const std::string path = RemotePath(pair.remote_path);
    bool gone = false;
    try {
      WithLinkRetries(filer_, retries_, [&] { gone = filer_.DeleteEntry(path); });
    } catch (const ELinkError& e) {
      summary.link_lost = e.what();
      Ended(item, false, e.what(), summary);
      return;
    }
    if (!gone) {
      Ended(item, false, "the palmtop did not delete it", summary);
      return;
    }
  }
  record_.Erase(pair.local_path);
  Recorded(pair.local_path);
  ++summary.deleted;
  Ended(item, true, {}, summary);
}

}  // namespace filer
