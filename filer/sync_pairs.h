// Pairs the files of a local tree with those of a palmtop tree. A path the record knows
// keeps the pair of names it was recorded with, so a local name maps to the same DOS name
// every time; a new local file gets a free DOS name in its palmtop directory (the names
// the record holds count as taken there); a new palmtop file keeps its name on the PC,
// refused when that name could lead out of the local directory.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "code_page.h"
#include "sync_plan.h"
#include "tree_walk.h"

namespace filer {

struct SyncScan {
  std::vector<SyncPair> pairs;        // every path of either side or of the record
  std::set<std::string> local_dirs;   // directories the local tree holds, '/' between names
  std::set<std::string> remote_dirs;  // directories the palmtop tree holds, upper case
  std::vector<WalkProblem> problems;  // entries passed over on either side
};

// True for the files of the local directory that belong to the synchroniser or to a
// receive: the record, its temporary file and its journal, a receive's temporary file (the
// one rule of temporary_file.h, live or left by a receive that was killed).
bool IsSyncOwnFile(const std::string& relative);

// The pairs of both trees and the record. local and remote are walks of the two
// directories of one pair; record is its record; page is the palmtop's code page, in which
// new DOS names are chosen and names compared.
SyncScan PairSyncTrees(const LocalTree& local, const RemoteTree& remote, const SyncRecord& record,
                       const TCodePage& page);

}  // namespace filer
