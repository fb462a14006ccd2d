// A synchronisation plan as plain data: for every path known to either side or to the
// record, what is to happen to it and why. It is computed before any byte moves, so the
// preview, the totals, the time estimate and the run all read the same list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sync_record.h"

namespace filer {

enum class SyncAction {
  kUnchanged,     // both sides as recorded: nothing to do
  kAgree,         // both sides hold the same file: only the record learns it
  kForget,        // gone from both sides: only the record line goes
  kGet,           // copy the palmtop's file over the local one
  kPut,           // copy the local file over the palmtop's
  kConflict,      // both changed (or cannot be synchronised): left alone
  kDeleteLocal,   // deleted on the palmtop, unchanged here: delete the local file
  kDeleteRemote,  // deleted here, unchanged on the palmtop: delete the palmtop's file
  kKeep,          // deleted on one side, unchanged on the other, deletes not asked for
};

// How a conflict is settled without asking.
enum class SyncPrefer { kNone, kLocal, kRemote, kNewer };

struct SyncOptions {
  SyncPrefer prefer = SyncPrefer::kNone;
  bool allow_delete = false;  // carry a deletion over to the other side
};

// One path as both sides and the record know it.
struct SyncPair {
  std::string local_path;                 // relative, '/' between names
  std::string remote_path;                // relative, '\' between DOS names
  std::optional<LocalFileState> local;    // the local file now, when there is one
  std::optional<RemoteFileState> remote;  // the palmtop's file now, when there is one
  std::optional<SyncRecordEntry> record;  // its record line, when it has one
  std::string refusal;                    // why the path cannot be synchronised at all, or empty
  // A file on one side where the other holds a directory of the name: which way round, or
  // empty. Only the deletion of the file can settle it; otherwise it is a conflict.
  std::string kind_clash = {};
  // The local path of such a file when this path lies below its directory, or empty: copied
  // only once the file is deleted in the same run.
  std::string below_clash = {};
};

struct SyncItem {
  SyncPair pair;
  SyncAction action = SyncAction::kUnchanged;
  std::string reason;  // why: the conflict's cause, or what decided a copy
  // Bytes a copy moves (0 for the other actions).
  int64_t Bytes() const;
  // Whether the action is one the plan shows (copies, deletions, conflicts, keeps).
  bool Shown() const;
};

struct SyncTotals {
  int gets = 0;
  int puts = 0;
  int conflicts = 0;
  int delete_local = 0;
  int delete_remote = 0;
  int keeps = 0;
  int64_t get_bytes = 0;
  int64_t put_bytes = 0;
};

struct SyncPlan {
  std::vector<SyncItem> items;  // in path order
  SyncTotals Totals() const;
};

}  // namespace filer
