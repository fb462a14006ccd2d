#include "sync_planner.h"

#include <algorithm>
#include <map>

#include "dos_date.h"

namespace filer {
namespace {

// One side of a path against its own recorded values.
enum class Side { kAbsent, kNew, kUnchanged, kChanged };

bool SameAsRecorded(const RemoteFileState& now, const RemoteFileState& recorded) {
  return now == recorded;
}

// A recorded time without a fraction of a second may come from a record or a file system
// that keeps whole seconds: a time within that second matches it.
bool SameAsRecorded(const LocalFileState& now, const LocalFileState& recorded) {
  if (now.size != recorded.size) return false;
  if (recorded.mtime_ns % kNanosPerSecond != 0) return now.mtime_ns == recorded.mtime_ns;
  return now.mtime_ns - (now.mtime_ns % kNanosPerSecond + kNanosPerSecond) % kNanosPerSecond ==
         recorded.mtime_ns;
}

template <typename State>
Side Compare(const std::optional<State>& now, const State* recorded) {
  if (!now) return Side::kAbsent;
  if (!recorded) return Side::kNew;
  return SameAsRecorded(*now, *recorded) ? Side::kUnchanged : Side::kChanged;
}

// Local time minus the palmtop's, in nanoseconds; nothing when the DOS date is no date.
std::optional<int64_t> LocalMinusRemote(const LocalFileState& local,
                                        const RemoteFileState& remote) {
  const auto remote_seconds = DosDateTimeToUnix(remote.dos_date_time);
  if (!remote_seconds) return std::nullopt;
  return local.mtime_ns - *remote_seconds * kNanosPerSecond;
}

// The first-synchronisation test: the same size and the same moment, give or take the
// two-second steps of DOS.
bool SameFile(const LocalFileState& local, const RemoteFileState& remote) {
  if (local.size != remote.size) return false;
  const auto diff = LocalMinusRemote(local, remote);
  return diff && std::llabs(*diff) <= kDosDateSlackSeconds * kNanosPerSecond;
}

// Whether the palmtop's entry is what a put cut off can have left: none, the file as
// agreed (the put never opened it), or at most the bytes sent, dated on the day of that
// run. A record line from before puts were noted so has only the first two.
bool LeftByPut(const std::optional<RemoteFileState>& remote, const AgreedState* agreed,
               const std::optional<PutInHand>& put) {
  if (!remote || (agreed && *remote == agreed->remote)) return true;
  if (!put || remote->size > put->sent) return false;
  const uint32_t day = remote->dos_date_time >> 16;
  if (day == put->dos_day) return true;
  // A run that went on past midnight dated its last part a day later. Noon of the day
  // steps over a change of summer time.
  const auto noon = DosDateTimeToUnix(static_cast<uint32_t>(put->dos_day) << 16 | 12u << 11);
  return noon && day == UnixToDosDateTime(*noon + 86400) >> 16;
}

// A conflict, settled by options.prefer where it can be.
void Conflict(SyncItem& item, const std::string& why, const SyncOptions& options) {
  const SyncPair& p = item.pair;
  switch (options.prefer) {
    case SyncPrefer::kLocal:
      item.action = SyncAction::kPut;
      item.reason = why + ", local copy preferred";
      return;
    case SyncPrefer::kRemote:
      item.action = SyncAction::kGet;
      item.reason = why + ", palmtop's copy preferred";
      return;
    case SyncPrefer::kNewer: {
      const auto diff = LocalMinusRemote(*p.local, *p.remote);
      const int64_t slack = kDosDateSlackSeconds * kNanosPerSecond;
      if (diff && *diff > slack) {
        item.action = SyncAction::kPut;
        item.reason = why + ", local copy newer";
        return;
      }
      if (diff && *diff < -slack) {
        item.action = SyncAction::kGet;
        item.reason = why + ", palmtop's copy newer";
        return;
      }
      item.action = SyncAction::kConflict;
      item.reason = why + (diff ? ", both of the same date" : ", the palmtop's date is no date");
      return;
    }
    case SyncPrefer::kNone:
      break;
  }
  item.action = SyncAction::kConflict;
  item.reason = why;
}

void Set(SyncItem& item, SyncAction action, const char* reason) {
  item.action = action;
  item.reason = reason;
}

// A deletion on one side of a file the other side holds as recorded.
void Deleted(SyncItem& item, SyncAction deletion, const SyncOptions& options) {
  if (options.allow_delete) {
    Set(item, deletion,
        deletion == SyncAction::kDeleteLocal ? "deleted on the palmtop" : "deleted here");
  } else {
    Set(item, SyncAction::kKeep, "deleted on the other side");
  }
}

}  // namespace

SyncItem PlanPair(const SyncPair& pair, const SyncOptions& options) {
  SyncItem item;
  item.pair = pair;
  if (!pair.refusal.empty()) {
    Set(item, SyncAction::kConflict, pair.refusal.c_str());
    return item;
  }
  const SyncRecordEntry* record = pair.record ? &*pair.record : nullptr;
  const AgreedState* agreed = record && record->agreed ? &*record->agreed : nullptr;
  const PendingCopy pending = record ? record->pending : PendingCopy::kNone;

  Side local = Compare(pair.local, agreed ? &agreed->local : nullptr);
  Side remote = Compare(pair.remote, agreed ? &agreed->remote : nullptr);

  // A copy that was cut off: its target holds a part, or the old file, or the whole new
  // file not yet recorded. The copy is made again while its source is there; the
  // palmtop's side of a cut-off put is not the user's change. Anything else there is.
  if (pending == PendingCopy::kPut) {
    const bool left_by_put = LeftByPut(pair.remote, agreed, record->put);
    if (pair.local && left_by_put) {
      Set(item, SyncAction::kPut, "finishing an interrupted copy");
      return item;
    }
    if (left_by_put) {
      // Its source gone: a deletion here, of the old file or of a part, never a file to get.
      remote = agreed || pair.remote ? Side::kUnchanged : Side::kAbsent;
    } else if (pair.local) {
      Conflict(item, "changed on the palmtop since an interrupted copy to it", options);
      return item;
    } else {
      remote = agreed ? Side::kChanged : Side::kNew;
    }
  } else if (pending == PendingCopy::kGet && pair.remote) {
    // The local file is the old one or the whole copy (a receive replaces it only when
    // complete, with the palmtop's date); anything else was edited here since.
    const bool untouched =
        !pair.local || (agreed && SameAsRecorded(*pair.local, agreed->local)) ||
        (pair.local->size == pair.remote->size && LocalMinusRemote(*pair.local, *pair.remote) == 0);
    if (untouched) {
      Set(item, SyncAction::kGet, "finishing an interrupted copy");
      return item;
    }
  }

  using S = Side;
  if (local == S::kAbsent && remote == S::kAbsent) {
    Set(item, record ? SyncAction::kForget : SyncAction::kUnchanged, "gone from both sides");
  } else if (local == S::kNew && remote == S::kNew) {
    if (SameFile(*pair.local, *pair.remote))
      Set(item, SyncAction::kAgree, "the same on both sides");
    else
      Conflict(item, "different on both sides, no record", options);
  } else if (local == S::kNew || (local == S::kChanged && remote == S::kAbsent)) {
    Set(item, SyncAction::kPut,
        local == S::kNew ? "new here" : "changed here, deleted on the palmtop");
  } else if (remote == S::kNew || (remote == S::kChanged && local == S::kAbsent)) {
    Set(item, SyncAction::kGet,
        remote == S::kNew ? "new on the palmtop" : "changed on the palmtop, deleted here");
  } else if (local == S::kChanged && remote == S::kChanged) {
    if (SameFile(*pair.local, *pair.remote))
      Set(item, SyncAction::kAgree, "changed the same way on both sides");
    else
      Conflict(item, "changed on both sides", options);
  } else if (local == S::kChanged) {
    Set(item, SyncAction::kPut, "changed here");
  } else if (remote == S::kChanged) {
    Set(item, SyncAction::kGet, "changed on the palmtop");
  } else if (local == S::kAbsent) {
    Deleted(item, SyncAction::kDeleteRemote, options);
  } else if (remote == S::kAbsent) {
    Deleted(item, SyncAction::kDeleteLocal, options);
  } else {
    Set(item, SyncAction::kUnchanged, "");
  }
  return item;
}

SyncPlan PlanSync(const std::vector<SyncPair>& pairs, const SyncOptions& options) {
  SyncPlan plan;
  plan.items.reserve(pairs.size());
  std::map<std::string, bool> clash_settled;  // local path of a clashing file -> deleted
  for (const SyncPair& pair : pairs) {
    SyncItem item = PlanPair(pair, options);
    if (!pair.kind_clash.empty() && pair.refusal.empty()) {
      // Deleting the file is the one step that frees the name for the directory.
      const SyncAction frees = pair.local ? SyncAction::kDeleteLocal : SyncAction::kDeleteRemote;
      const bool settled = item.action == frees;
      if (!settled) Set(item, SyncAction::kConflict, pair.kind_clash.c_str());
      clash_settled[pair.local_path] = settled;
    }
    plan.items.push_back(std::move(item));
  }
  for (SyncItem& item : plan.items) {
    if (item.pair.below_clash.empty() || clash_settled[item.pair.below_clash]) continue;
    if (item.action == SyncAction::kGet || item.action == SyncAction::kPut)
      Set(item, SyncAction::kUnchanged, "below a name in conflict");
  }
  std::sort(plan.items.begin(), plan.items.end(), [](const SyncItem& a, const SyncItem& b) {
    return a.pair.local_path < b.pair.local_path;
  });
  return plan;
}

std::optional<std::string> DeletionCapExceeded(const SyncPlan& plan) {
  int recorded = 0;
  std::map<std::string, int> recorded_below;  // directory -> recorded files at or below it
  int deletes[2] = {0, 0};                    // here, on the palmtop
  std::map<std::string, int> deletes_below[2];
  for (const SyncItem& item : plan.items) {
    if (!item.pair.record) continue;
    ++recorded;
    const std::string& path = item.pair.local_path;
    const int side = item.action == SyncAction::kDeleteLocal    ? 0
                     : item.action == SyncAction::kDeleteRemote ? 1
                                                                : -1;
    if (side >= 0) ++deletes[side];
    for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1)) {
      const std::string dir = path.substr(0, at);
      ++recorded_below[dir];
      if (side >= 0) ++deletes_below[side][dir];
    }
  }
  static const char* const kSide[2] = {"here", "on the palmtop"};
  for (int side = 0; side < 2; ++side) {
    if (deletes[side] * 2 > recorded)
      return "the plan deletes " + std::to_string(deletes[side]) + " of the " +
             std::to_string(recorded) + " files the record holds " + kSide[side] +
             ", more than half";
    for (const auto& [dir, count] : deletes_below[side]) {
      if (count >= kWholeDirectoryCap && count == recorded_below[dir])
        return "the plan deletes all " + std::to_string(count) + " files of " + dir + " " +
               kSide[side];
    }
  }
  return std::nullopt;
}

int64_t SyncItem::Bytes() const {
  if (action == SyncAction::kGet) return pair.remote ? pair.remote->size : 0;
  if (action == SyncAction::kPut) return pair.local ? pair.local->size : 0;
  return 0;
}

bool SyncItem::Shown() const {
  return action != SyncAction::kUnchanged && action != SyncAction::kAgree &&
         action != SyncAction::kForget;
}

SyncTotals SyncPlan::Totals() const {
  SyncTotals t;
  for (const SyncItem& item : items) {
    switch (item.action) {
      case SyncAction::kGet:
        ++t.gets;
        t.get_bytes += item.Bytes();
        break;
      case SyncAction::kPut:
        ++t.puts;
        t.put_bytes += item.Bytes();
        break;
      case SyncAction::kConflict:
        ++t.conflicts;
        break;
      case SyncAction::kDeleteLocal:
        ++t.delete_local;
        break;
      case SyncAction::kDeleteRemote:
        ++t.delete_remote;
        break;
      case SyncAction::kKeep:
        ++t.keeps;
        break;
      default:
        break;
    }
  }
  return t;
}

}  // namespace filer
