// Decides what happens to each path of a synchronised pair. Each side is compared only
// with what the record says that side held when both last agreed: the local size and
// modification time with the recorded local ones, the palmtop's size and DOS date with
// the recorded remote ones. The two clocks are set against each other only where nothing
// else can decide: at a first synchronisation (no record line: the same size and dates
// within two seconds count as the same file) and for --prefer newer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sync_plan.h"

namespace filer {

// Two dates within this many seconds are the same moment: DOS keeps two-second steps.
inline constexpr int64_t kDosDateSlackSeconds = 2;

// The action for one path under options.
SyncItem PlanPair(const SyncPair& pair, const SyncOptions& options);

// PlanPair for every pair, sorted by local path.
SyncPlan PlanSync(const std::vector<SyncPair>& pairs, const SyncOptions& options);

// A directory below which at least this many recorded files are all deleted in one run is
// taken as lost, not emptied on purpose.
inline constexpr int kWholeDirectoryCap = 5;

// Why plan deletes too much for one run to be taken as meant: more than half of the files
// the record holds, on either side, or every recorded file at or below one directory that
// held kWholeDirectoryCap or more. A listing that came back short or a directory moved
// away looks like that. Nothing when the plan's deletions stay within both limits.
std::optional<std::string> DeletionCapExceeded(const SyncPlan& plan);

}  // namespace filer
