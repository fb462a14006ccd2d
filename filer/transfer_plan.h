// A copy of many files, worked out before the first byte moves: every file and directory
// with its source, its destination, its size, its DOS date and what is to be done with
// it, and the totals. Progress, the time estimate, a preview and the summary all read
// the same plan. PlanGet and PlanPut make one from the user's sources; anyone may build a
// plan of their own from these types and hand it to the runner (plan_runner.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "put_cleanup.h"
#include "transfer_direction.h"
#include "tree_walk.h"

namespace filer {

class TFiler;

enum class ItemKind { kFile, kDirectory };

enum class ItemAction {
  kCopy,           // a file: copy it, replacing a destination file of that name
  kMakeDirectory,  // a directory: create it at the destination
  kUseDirectory,   // a directory that exists at the destination already: fill it
  kSkip,           // left alone, reported as skipped (note says why)
  kRefuse,         // cannot be copied, reported as failed (note says why)
};

struct TransferItem {
  ItemKind kind = ItemKind::kFile;
  ItemAction action = ItemAction::kCopy;
  std::string source;             // full path on the source side (a DOS path or a local one)
  std::string destination;        // full path on the destination side
  std::string shown;              // the source as the user knows it, relative to what was named
  std::string shown_destination;  // the destination relative to the destination directory
  bool renamed = false;           // put: the DOS name is not the local name apart from case
  int64_t size = 0;               // a file's bytes (the remote entry's size, or the local size)
  uint32_t dos_date_time = 0;     // the remote entry's date, or the local file's as DOS packs it
  std::string note;               // kSkip and kRefuse: why
  // A put: the palmtop's file under destination as the plan's listing showed it, whether
  // there is one and its size and date: what a front end asks about before replacing it,
  // and what a failed put compares with (it removes the file only when it changed since,
  // put_cleanup.h). Set for every file PlanPut plans; unset: nothing listed the
  // destination directory, and the runner looks the name up just before the put.
  std::optional<RemoteBefore> remote_before;
};

struct TransferPlan {
  TransferDirection direction = TransferDirection::kReceive;
  std::vector<TransferItem> items;  // directories before their contents

  // Totals over the items, kept by Add.
  size_t files_to_copy = 0;        // kCopy items
  int64_t bytes_to_copy = 0;       // their sizes
  size_t directories_to_make = 0;  // kMakeDirectory items
  size_t skipped = 0;              // kSkip items
  size_t refused = 0;              // kRefuse items

  void Add(TransferItem item);
};

// The copy as a whole cannot be planned: the destination directory is missing, or is
// not a directory.
class EPlanError : public std::runtime_error {
 public:
  explicit EPlanError(const std::string& message) : std::runtime_error(message) {}
};

struct PlanOptions {
  bool recursive = false;   // a directory source is copied with its whole tree
  bool no_clobber = false;  // an existing destination file is skipped
  int retries = 2;          // a failed directory search is tried again this many times
  // Told after each entry of every directory the planning reads, on either side; false
  // stops the planning with EWalkStopped (tree_walk.h).
  WalkProgress progress;
};

// Raises EPlanError saying why local_dir cannot be used as a directory: it is missing,
// it is something else, or it cannot be looked at.
void RequireLocalDirectory(const std::string& local_dir);

// Plans copying the remote sources into the existing local directory local_dir. A source
// is a file, a directory (with options.recursive: copied with its tree into a directory
// of its name; a drive root "C:\" gives its contents), or a DOS wildcard in its last part
// ("C:\DATA\*.TXT"). One directory search per source and per directory of a tree. Names
// from the palmtop that would lead out of local_dir are refused. Raises EPlanError when
// local_dir is no directory, the link's exceptions, and EWalkStopped when
// options.progress stops it.
TransferPlan PlanGet(TFiler& filer, const std::vector<std::string>& remote_sources,
                     const std::string& local_dir, const PlanOptions& options);

// Plans sending the one local file source into remote_dir by PlanPut's rules, its DOS name
// chosen against the entries it could collide with (dos_name_lookup.h), not a listing of
// the whole directory. link gives the connected link when the plan first needs it: a
// source refused for what it is here (missing, unreadable, not a regular file, too large
// for the palmtop) is planned without it. remote_dir is not looked up; a missing one
// fails the copy.
TransferPlan PlanPutFile(const std::function<TFiler&()>& link, const std::string& source,
                         const std::string& remote_dir, const PlanOptions& options);

// Plans copying local files and directories into the existing remote directory
// remote_dir. Every name is mapped to a free DOS name (dos_name_map.h) against one
// listing of each existing target directory. Raises EPlanError when remote_dir is not a
// directory on the palmtop, the link's exceptions, and EWalkStopped when options.progress
// stops it.
TransferPlan PlanPut(TFiler& filer, const std::vector<std::string>& local_sources,
                     const std::string& remote_dir, const PlanOptions& options);

}  // namespace filer
