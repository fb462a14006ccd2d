#include "sync_pairs.h"

#include <map>

#include "dos_name_map.h"
#include "local_name.h"
#include "sync_journal.h"
#include "temporary_file.h"

namespace filer {
namespace {

std::string ParentOf(const std::string& path, char separator) {
  const size_t at = path.rfind(separator);
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string NameOf(const std::string& path, char separator) {
  const size_t at = path.rfind(separator);
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string Join(const std::string& dir, const std::string& name, char separator) {
  return dir.empty() ? name : dir + separator + name;
}

std::vector<std::string> Names(const std::string& path, char separator) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(separator, start);
    names.push_back(path.substr(start, end - start));
    if (end == std::string::npos) return names;
    start = end + 1;
  }
}

class Pairer {
 public:
  Pairer(const LocalTree& local, const RemoteTree& remote, const SyncRecord& record,
         const TCodePage& page)
      : local_(local), remote_(remote), record_(record), page_(page) {}

  SyncScan Run() {
    ListRemoteDirectories();
    ClaimRecordedNames();
    for (const auto& [path, entry] : record_.entries()) {
      Pair(entry.local_path, entry.remote_path).record = entry;
    }
    for (const LocalTreeEntry& e : local_.entries) {
      if (e.is_directory) {
        scan_.local_dirs.insert(e.relative);
        RemoteDirFor(e.relative);
      }
    }
    for (const LocalTreeEntry& e : local_.entries) {
      if (e.is_directory || IsSyncOwnFile(e.relative)) continue;
      SyncPair* pair = FindLocal(e.relative);
      if (!pair) {
        const std::string dir = RemoteDirFor(ParentOf(e.relative, '/'));
        const std::string local_name = NameOf(e.relative, '/');
        // A palmtop directory of the file's own name is the same name, not one to give
        // way to: the two are one conflict.
        std::string name = OwnNameOfOtherKind(dir, local_name, true);
        if (name.empty()) name = MapFor(dir).Assign(local_name, false);
        pair = &Pair(e.relative, Join(dir, name, '\\'));
        if (name.empty()) pair->refusal = "no free DOS name is left in its directory";
      }
      pair->local = LocalFileState{e.size, e.modified_ns};
    }
    for (const RemoteTreeEntry& e : remote_.entries) {
      if (e.IsDirectory()) remote_dir_paths_.insert(LocalDirFor(e.relative));
    }
    for (const RemoteTreeEntry& e : remote_.entries) {
      if (e.IsDirectory()) continue;
      const RemoteFileState state{e.object.Size(), e.object.DateTime};
      if (auto owner = remote_owner_.find(DosUpper(page_, e.relative));
          owner != remote_owner_.end()) {
        scan_.pairs[owner->second].remote = state;
        continue;
      }
      const std::string local_path =
          Join(LocalDirFor(ParentOf(e.relative, '\\')), NameOf(e.relative, '\\'), '/');
      std::string refusal;
      for (const std::string& name : Names(e.relative, '\\')) {
        if (auto why = UnsafeLocalNameReason(name))
          refusal = "the palmtop's name is refused: " + *why;
      }
      if (refusal.empty() && FindLocal(local_path))
        refusal = "the local name is taken by a file synchronised with another DOS name";
      SyncPair& pair =
          refusal.empty() ? Pair(local_path, e.relative) : Extra(local_path, e.relative);
      pair.refusal = refusal;
      pair.remote = state;
    }
    MarkKindClashes();
    for (const WalkProblem& problem : local_.skipped) RefuseBelow(problem, true);
    for (const WalkProblem& problem : remote_.refused) RefuseBelow(problem, false);
    scan_.problems = local_.skipped;
    scan_.problems.insert(scan_.problems.end(), remote_.refused.begin(), remote_.refused.end());
    scan_.problems.insert(scan_.problems.end(), remote_.noted.begin(), remote_.noted.end());
    return std::move(scan_);
  }

 private:
  void ListRemoteDirectories() {
    for (const RemoteTreeEntry& e : remote_.entries) {
      listing_[DosUpper(page_, ParentOf(e.relative, '\\'))].push_back(
          {NameOf(e.relative, '\\'), e.IsDirectory()});
      if (e.IsDirectory()) scan_.remote_dirs.insert(DosUpper(page_, e.relative));
    }
  }

  // The record's pairs of directory names, and every DOS name it holds, taken in its
  // palmtop directory before any new name is chosen there.
  void ClaimRecordedNames() {
    for (const auto& [path, entry] : record_.entries()) {
      const std::vector<std::string> local = Names(entry.local_path, '/');
      const std::vector<std::string> remote = Names(entry.remote_path, '\\');
      std::string local_dir, remote_dir;
      for (size_t i = 0; i < remote.size(); ++i) {
        const bool is_directory = i + 1 < remote.size();
        claimed_[DosUpper(page_, remote_dir)].push_back({remote[i], is_directory});
        if (!is_directory) break;
        local_dir = Join(local_dir, local[i], '/');
        remote_dir = Join(remote_dir, remote[i], '\\');
        local_to_remote_.emplace(local_dir, remote_dir);
        remote_to_local_.emplace(DosUpper(page_, remote_dir), local_dir);
      }
    }
  }

  // A recorded file at or below what a walk passed over (an unreadable directory, a file
  // that became a link out of the tree) is not gone from that side: taken as deleted, it
  // would be deleted on the other side.
  void RefuseBelow(const WalkProblem& problem, bool local_side) {
    if (problem.relative.empty()) return;
    const std::string at = local_side ? problem.relative : DosUpper(page_, problem.relative);
    const std::string below = at + (local_side ? '/' : '\\');
    for (SyncPair& pair : scan_.pairs) {
      if (!pair.record || !pair.refusal.empty() || (local_side ? !!pair.local : !!pair.remote))
        continue;
      const std::string path = local_side ? pair.local_path : DosUpper(page_, pair.remote_path);
      if (path == at || path.compare(0, below.size(), below) == 0)
        pair.refusal =
            (local_side ? "passed over here: " : "passed over on the palmtop: ") + problem.reason;
    }
  }

  DosNameMap& MapFor(const std::string& remote_dir) {
    const std::string key = DosUpper(page_, remote_dir);
    auto it = maps_.find(key);
    if (it != maps_.end()) return it->second;
    // A palmtop file the record does not pair with this local name is another file.
    DosNameMap& map = maps_
                          .emplace(key, DosNameMap(listing_[key], page_,
                                                   DosNameMap::ExistingEntries::kTakenByOthers))
                          .first->second;
    for (const auto& [name, is_directory] : claimed_[key]) map.Assign(name, is_directory);
    return map;
  }

  // The name of the entry of remote_dir's listing that is local_name's own DOS name but of
  // the other kind (a directory when want_directory), or empty.
  std::string OwnNameOfOtherKind(const std::string& remote_dir, const std::string& local_name,
                                 bool want_directory) {
    const std::string dos = DosNameOf(local_name, page_);
    if (!SameDosName(dos, local_name, page_)) return {};
    for (const DosNameMap::Existing& e : listing_[DosUpper(page_, remote_dir)])
      if (e.is_directory == want_directory && SameDosName(e.name, dos, page_)) return e.name;
    return {};
  }

  // Files on one side where the other side's directory has the same local path, and the
  // paths below such a directory.
  void MarkKindClashes() {
    std::map<std::string, std::string> clash;  // local path -> why
    for (SyncPair& pair : scan_.pairs) {
      if (pair.local && remote_dir_paths_.count(pair.local_path))
        pair.kind_clash = "a file here, a directory on the palmtop";
      else if (!pair.local && pair.remote && scan_.local_dirs.count(pair.local_path))
        pair.kind_clash = "a directory here, a file on the palmtop";
      if (!pair.kind_clash.empty()) clash.emplace(pair.local_path, pair.kind_clash);
    }
    if (clash.empty()) return;
    for (SyncPair& pair : scan_.pairs) {
      for (const std::string& dir : Parents(pair.local_path))
        if (clash.count(dir)) pair.below_clash = dir;
    }
  }

  static std::vector<std::string> Parents(const std::string& path) {
    std::vector<std::string> parents;
    for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
      parents.push_back(path.substr(0, at));
    return parents;
  }

  std::string RemoteDirFor(const std::string& local_dir) {
    if (local_dir.empty()) return {};
    if (auto it = local_to_remote_.find(local_dir); it != local_to_remote_.end()) return it->second;
    const std::string parent = RemoteDirFor(ParentOf(local_dir, '/'));
    // A recorded file, or a palmtop file, of the directory's own name is that name.
    std::string name;
    if (const SyncPair* file = FindLocal(local_dir)) name = NameOf(file->remote_path, '\\');
    if (name.empty()) name = OwnNameOfOtherKind(parent, NameOf(local_dir, '/'), false);
    if (name.empty()) name = MapFor(parent).Assign(NameOf(local_dir, '/'), true);
    const std::string remote_dir = Join(parent, name.empty() ? "_" : name, '\\');
    local_to_remote_.emplace(local_dir, remote_dir);
    remote_to_local_.emplace(DosUpper(page_, remote_dir), local_dir);
    return remote_dir;
  }

  std::string LocalDirFor(const std::string& remote_dir) {
    if (remote_dir.empty()) return {};
    const std::string key = DosUpper(page_, remote_dir);
    if (auto it = remote_to_local_.find(key); it != remote_to_local_.end()) return it->second;
    const std::string local_dir =
        Join(LocalDirFor(ParentOf(remote_dir, '\\')), NameOf(remote_dir, '\\'), '/');
    remote_to_local_.emplace(key, local_dir);
    return local_dir;
  }

  SyncPair* FindLocal(const std::string& local_path) {
    auto it = by_local_.find(local_path);
    return it == by_local_.end() ? nullptr : &scan_.pairs[it->second];
  }

  // The pair of local_path, made with remote_path when there is none yet.
  SyncPair& Pair(const std::string& local_path, const std::string& remote_path) {
    if (SyncPair* pair = FindLocal(local_path)) return *pair;
    by_local_[local_path] = scan_.pairs.size();
    remote_owner_[DosUpper(page_, remote_path)] = scan_.pairs.size();
    return Extra(local_path, remote_path);
  }

  // A pair that owns no name: one that can only be reported.
  SyncPair& Extra(const std::string& local_path, const std::string& remote_path) {
    SyncPair pair;
    pair.local_path = local_path;
    pair.remote_path = remote_path;
    scan_.pairs.push_back(std::move(pair));
    return scan_.pairs.back();
  }

  const LocalTree& local_;
  const RemoteTree& remote_;
  const SyncRecord& record_;
  const TCodePage& page_;
  SyncScan scan_;
  std::map<std::string, size_t> by_local_;      // local path -> index into pairs
  std::map<std::string, size_t> remote_owner_;  // upper-case DOS path -> index into pairs
  std::map<std::string, std::vector<DosNameMap::Existing>> listing_;  // by upper-case dir
  std::map<std::string, std::vector<std::pair<std::string, bool>>> claimed_;
  std::map<std::string, DosNameMap> maps_;
  std::map<std::string, std::string> local_to_remote_;  // local dir -> DOS dir
  std::map<std::string, std::string> remote_to_local_;  // upper-case DOS dir -> local dir
  std::set<std::string> remote_dir_paths_;  // the local paths of the palmtop's directories
};

}  // namespace

bool IsSyncOwnFile(const std::string& relative) {
  const std::string record = kSyncRecordName;
  if (relative == record || relative == record + ".new" || relative == SyncJournalPath(record))
    return true;
  return IsTemporaryFileName(NameOf(relative, '/'));
}

SyncScan PairSyncTrees(const LocalTree& local, const RemoteTree& remote, const SyncRecord& record,
                       const TCodePage& page) {
  return Pairer(local, remote, record, page).Run();
}

}  // namespace filer
