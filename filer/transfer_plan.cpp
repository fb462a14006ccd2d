#include "transfer_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "dos_date.h"
#include "dos_name_lookup.h"
#include "dos_name_map.h"
#include "filer.h"
#include "local_files.h"
#include "local_name.h"
#include "remote_path.h"
#include "search_check.h"
#include "tree_walk.h"

namespace filer {

void TransferPlan::Add(TransferItem item) {
  switch (item.action) {
    case ItemAction::kCopy:
      ++files_to_copy;
      bytes_to_copy += item.size;
      break;
    case ItemAction::kMakeDirectory:
      ++directories_to_make;
      break;
    case ItemAction::kUseDirectory:
      break;
    case ItemAction::kSkip:
      ++skipped;
      break;
    case ItemAction::kRefuse:
      ++refused;
      break;
  }
  items.push_back(std::move(item));
}

namespace {

TransferItem Refused(ItemKind kind, const std::string& source, const std::string& shown,
                     const std::string& why) {
  TransferItem item;
  item.kind = kind;
  item.action = ItemAction::kRefuse;
  item.source = source;
  item.shown = shown;
  item.note = why;
  return item;
}

bool IsDirectoryEntry(const TFileObject& object) {
  return object.Attributes().Contains(TFileAttr::ftDirectory);
}

std::string LocalJoin(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The last part of a local path, trailing slashes aside; for "." and ".." the name of the
// directory they stand for.
std::string LocalBaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base == "." || base == "..") {
    std::string resolved;
    if (local::RealPath(path, &resolved)) base = LocalBaseName(resolved);
  }
  return base;
}

std::string ToLocalRelative(std::string remote_relative) {
  for (char& c : remote_relative)
    if (c == '\\') c = '/';
  return remote_relative;
}

// ---- get ----

constexpr const char* kLinkInTheWay =
    "a symbolic link of that name is in the way (a received file is never written through a "
    "link)";

class GetPlanner {
 public:
  GetPlanner(TFiler& filer, const std::string& local_dir, const PlanOptions& options)
      : filer_(filer), local_dir_(local_dir), options_(options) {
    plan_.direction = TransferDirection::kReceive;
  }

  void AddSource(const std::string& source) {
    if (IsRemoteDriveRoot(source)) {
      if (!options_.recursive) return Refuse(ItemKind::kDirectory, source, "it is a directory");
      try {
        return AddTree(RemoteDirectory(source), "");
      } catch (const ENoRemoteDirectory& e) {
        return Refuse(ItemKind::kDirectory, source, e.reason());
      } catch (const ESearchFailed& e) {
        return Refuse(ItemKind::kDirectory, source, e.why());
      }
    }
    // "C:\DATA\" names the directory DATA.
    std::string path = source;
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    const std::string parent = RemoteParent(path);
    const TFileList found = ListRemote(filer_, path, options_.retries, options_.progress);
    size_t matched = 0;
    std::set<std::string> names;  // a name listed again is one file: the first entry counts
    for (const auto& entry : found) {
      if (entry.Name == "." || entry.Name == "..") continue;
      ++matched;
      if (!names.insert(DosUpper(filer_.CodePage, entry.Name)).second) {
        Noted(parent + entry.Name);
        continue;
      }
      AddEntry(parent + entry.Name, entry.Name, entry.Object, "");
    }
    if (matched == 0)
      Refuse(ItemKind::kFile, source,
             HasRemoteWildcard(path) ? "it matches nothing on the palmtop"
                                     : "it is not on the palmtop");
  }

  TransferPlan Take() { return std::move(plan_); }

 private:
  void Refuse(ItemKind kind, const std::string& source, const std::string& why) {
    plan_.Add(Refused(kind, source, Printable(source), why));
  }

  // A second entry of a name in one listing: shown as skipped, never copied twice.
  void Noted(const std::string& remote) {
    TransferItem item;
    item.action = ItemAction::kSkip;
    item.source = remote;
    item.shown = Printable(remote);
    item.note = kListedAgain;
    plan_.Add(std::move(item));
  }

  // One entry found at remote path; shown_prefix is its place in the tree ("" at the top).
  void AddEntry(const std::string& remote, const std::string& name, const TFileObject& object,
                const std::string& local_relative) {
    const std::string shown = Printable(remote);
    if (auto why = UnsafeLocalNameReason(name))
      return plan_.Add(Refused(IsDirectoryEntry(object) ? ItemKind::kDirectory : ItemKind::kFile,
                               remote, shown, "refused as a local name: " + *why));
    const std::string relative = local_relative.empty() ? name : local_relative + "/" + name;
    const std::string destination = LocalJoin(local_dir_, relative);
    if (IsDirectoryEntry(object)) {
      if (!options_.recursive) return Refuse(ItemKind::kDirectory, remote, "it is a directory");
      if (!AddDirectory(remote, shown, destination, relative, object)) return;
      return AddTree(remote + "\\", relative);
    }
    TransferItem item;
    item.kind = ItemKind::kFile;
    item.source = remote;
    item.destination = destination;
    item.shown = shown;
    item.shown_destination = relative;
    item.size = object.Size();
    item.dos_date_time = object.DateTime;
    local::FileInfo st;
    if (local::LinkStatus(destination, &st)) {
      if (st.IsSymlink()) {
        // A received tree never writes through a link: it could lead anywhere.
        item.action = ItemAction::kRefuse;
        item.note = kLinkInTheWay;
      } else if (st.IsDirectory()) {
        item.action = ItemAction::kRefuse;
        item.note = "a local directory of that name is in the way";
      } else if (options_.no_clobber) {
        item.action = ItemAction::kSkip;
        item.note = "it exists";
      }
    }
    plan_.Add(std::move(item));
  }

  // False when the directory cannot be made, so that its tree is left out.
  bool AddDirectory(const std::string& remote, const std::string& shown,
                    const std::string& destination, const std::string& relative,
                    const TFileObject& object) {
    TransferItem item;
    item.kind = ItemKind::kDirectory;
    item.action = ItemAction::kMakeDirectory;
    item.source = remote;
    item.destination = destination;
    item.shown = shown;
    item.shown_destination = relative;
    item.dos_date_time = object.DateTime;
    local::FileInfo st;
    bool usable = true;
    if (local::LinkStatus(destination, &st)) {
      if (st.IsDirectory()) {
        item.action = ItemAction::kUseDirectory;
      } else {
        item.action = ItemAction::kRefuse;
        item.note = st.IsSymlink() ? kLinkInTheWay : "a local file of that name is in the way";
        usable = false;
      }
    }
    plan_.Add(std::move(item));
    return usable;
  }

  // The tree below remote_dir (with its backslash) into the local directory
  // local_relative (relative to local_dir_, "" for local_dir_ itself).
  void AddTree(const std::string& remote_dir, const std::string& local_relative) {
    const RemoteTree tree = WalkRemoteTree(filer_, remote_dir, options_.retries, options_.progress);
    for (const auto& problem : tree.refused) Refuse(ItemKind::kFile, problem.path, problem.reason);
    for (const auto& problem : tree.noted) Noted(problem.path);
    // Directories refused on the way: their contents are left out with them.
    std::vector<std::string> left_out;
    for (const auto& entry : tree.entries) {
      const std::string relative = ToLocalRelative(entry.relative);
      // Each part of the path is checked, not only the last: a part that leads up or
      // across would put the file outside local_dir.
      if (auto why = UnsafeRelativePathReason(entry.relative, '\\')) {
        plan_.Add(Refused(entry.IsDirectory() ? ItemKind::kDirectory : ItemKind::kFile,
                          remote_dir + entry.relative, Printable(remote_dir + entry.relative),
                          "refused as a local name: " + *why));
        if (entry.IsDirectory()) left_out.push_back(relative + "/");
        continue;
      }
      bool inside_left_out = false;
      for (const auto& prefix : left_out)
        if (relative.compare(0, prefix.size(), prefix) == 0) inside_left_out = true;
      if (inside_left_out) continue;
      const auto slash = relative.find_last_of('/');
      const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
      const std::string below = slash == std::string::npos ? "" : relative.substr(0, slash);
      const std::string parent =
          local_relative.empty() ? below
                                 : (below.empty() ? local_relative : local_relative + "/" + below);
      const std::string remote = remote_dir + entry.relative;
      if (!entry.IsDirectory()) {
        AddEntry(remote, name, entry.object, parent);
        continue;
      }
      // The walk has entered the directory already: only the directory itself is planned.
      const std::string full = parent.empty() ? name : parent + "/" + name;
      bool usable = false;
      if (auto why = UnsafeLocalNameReason(name))
        plan_.Add(Refused(ItemKind::kDirectory, remote, Printable(remote),
                          "refused as a local name: " + *why));
      else
        usable = AddDirectory(remote, Printable(remote), LocalJoin(local_dir_, full), full,
                              entry.object);
      if (!usable) left_out.push_back(relative + "/");
    }
  }

  TFiler& filer_;
  std::string local_dir_;
  const PlanOptions& options_;
  TransferPlan plan_;
};

// ---- put ----

// One remote directory that receives entries: its path and the names chosen in it.
struct RemoteTarget {
  std::string path;  // with its closing backslash
  DosNameMap names;
  std::vector<DosNameMap::Existing> existing;
  TFileList files;      // its files as listed, for what a put replaces
  bool listed = false;  // files holds every file of the directory
  // Names chosen ahead for sources given in another order: (name, is a directory) -> DOS.
  std::multimap<std::pair<std::string, bool>, std::string> reserved;

  // The DOS name of the local name of the given kind.
  std::string NameFor(const std::string& name, bool is_directory) {
    const auto ahead = reserved.find({name, is_directory});
    if (ahead == reserved.end()) return names.Assign(name, is_directory);
    std::string dos = ahead->second;
    reserved.erase(ahead);
    return dos;
  }
};

class PutPlanner {
 public:
  PutPlanner(TFiler& filer, const std::string& remote_dir, const PlanOptions& options)
      : filer_(&filer), page_(filer.CodePage), options_(options) {
    plan_.direction = TransferDirection::kSend;
    top_ = Target(RemoteDirectory(remote_dir), true);
  }
  // Into remote_dir, of which only the entries in existing are known; no directory is
  // listed (filer may be null when no tree is planned).
  PutPlanner(TFiler* filer, const std::string& remote_dir, const PlanOptions& options,
             std::vector<DosNameMap::Existing> existing)
      : filer_(filer), page_(filer ? filer->CodePage : TCodePage()), options_(options) {
    plan_.direction = TransferDirection::kSend;
    top_.path = RemoteDirectory(remote_dir);
    top_.existing = std::move(existing);
    top_.names = DosNameMap(top_.existing, page_);
  }

  // Chooses the DOS names of the top-level sources in the order of their names, so that
  // the same sources land on the same names whatever order they are given in (the walk of
  // a tree takes each directory's entries in that order already).
  void ReserveNames(const std::vector<std::string>& sources) {
    std::vector<std::pair<std::string, bool>> names;
    for (const std::string& source : sources) {
      local::FileInfo st;
      if (local::Status(source, &st) &&
          (st.IsRegular() || (st.IsDirectory() && options_.recursive)))
        names.emplace_back(LocalBaseName(source), st.IsDirectory());
    }
    std::sort(names.begin(), names.end());
    for (const auto& [name, is_directory] : names)
      top_.reserved.emplace(std::make_pair(name, is_directory),
                            top_.names.Assign(name, is_directory));
  }

  void AddSource(const std::string& source) {
    local::FileInfo st;
    const std::string base = LocalBaseName(source);
    if (!local::Status(source, &st))
      return plan_.Add(Refused(ItemKind::kFile, source, source,
                               std::string("it cannot be opened (") + std::strerror(errno) + ")"));
    if (st.IsRegular())
      return AddFile(top_, source, base, base, static_cast<int64_t>(st.size),
                     static_cast<time_t>(st.mtime));
    if (!st.IsDirectory())
      return plan_.Add(Refused(ItemKind::kFile, source, source, "it is not a regular file"));
    if (!options_.recursive)
      return plan_.Add(Refused(ItemKind::kDirectory, source, source, "it is a directory"));
    AddTree(source, base);
  }

  TransferPlan Take() { return std::move(plan_); }

 private:
  // The target for a remote directory; existing ones are listed once.
  RemoteTarget Target(const std::string& path, bool exists) {
    RemoteTarget target;
    target.path = path;
    target.listed = true;  // listed below, or made by this copy
    if (exists) {
      for (const auto& entry :
           ListRemote(*filer_, path + "*.*", options_.retries, options_.progress)) {
        if (entry.Name == "." || entry.Name == "..") continue;
        target.existing.push_back({entry.Name, IsDirectoryEntry(entry.Object)});
        if (!IsDirectoryEntry(entry.Object)) target.files.push_back(entry);
      }
    }
    target.names = DosNameMap(target.existing, page_);
    return target;
  }

  const DosNameMap::Existing* Find(const RemoteTarget& target, const std::string& name) const {
    for (const auto& e : target.existing)
      if (SameDosName(e.name, name, page_)) return &e;
    return nullptr;
  }

  std::string ShownDestination(const RemoteTarget& target, const std::string& name) const {
    return target.path.substr(top_.path.size()) + name;
  }

  void AddFile(RemoteTarget& target, const std::string& path, const std::string& name,
               const std::string& shown, int64_t size, time_t modified) {
    TransferItem item;
    item.kind = ItemKind::kFile;
    item.source = path;
    item.shown = shown;
    item.size = size;
    item.dos_date_time = UnixToDosDateTime(modified);
    if (static_cast<uint64_t>(size) > kLargestRemoteFileSize) {
      item.action = ItemAction::kRefuse;
      item.note = DescribeTransferResult(OperationResult::kLocalTooLarge, TransferDirection::kSend);
      return plan_.Add(std::move(item));
    }
    const std::string dos = target.NameFor(name, false);
    if (dos.empty()) {
      item.action = ItemAction::kRefuse;
      item.note = "no free DOS name is left in " + target.path;
      return plan_.Add(std::move(item));
    }
    item.destination = target.path + dos;
    item.shown_destination = ShownDestination(target, dos);
    item.renamed = !SameDosName(name, dos, page_);
    const TFileObject* replaced = nullptr;
    for (const auto& file : target.files)
      if (SameDosName(file.Name, dos, page_)) replaced = &file.Object;
    // Without a listing of the whole directory, the runner looks the name up itself.
    if (target.listed) item.remote_before = RemoteBefore::Of(replaced);
    if (page_.DosSize(item.destination) > static_cast<size_t>(kMaxRequestData)) {
      item.action = ItemAction::kRefuse;
      item.note = "the remote path is too long for the link";
    } else if (options_.no_clobber && Find(target, dos)) {
      item.action = ItemAction::kSkip;
      item.note = "it exists";
    }
    plan_.Add(std::move(item));
  }

  // The directory root (named base) and its tree into top_.
  void AddTree(const std::string& root, const std::string& base) {
    std::map<std::string, RemoteTarget> targets;  // by local relative path, "" the root
    const auto root_target = AddDirectory(top_, root, base, base);
    if (!root_target) return;
    targets.emplace("", *root_target);

    const LocalTree tree = WalkLocalTree(root, options_.progress);
    for (const auto& problem : tree.skipped) {
      TransferItem item;
      item.action = ItemAction::kSkip;
      item.source = problem.path;
      item.shown = problem.path;
      item.note = problem.reason;
      plan_.Add(std::move(item));
    }
    for (const auto& entry : tree.entries) {
      const auto slash = entry.relative.find_last_of('/');
      const std::string parent = slash == std::string::npos ? "" : entry.relative.substr(0, slash);
      const std::string name =
          slash == std::string::npos ? entry.relative : entry.relative.substr(slash + 1);
      auto target = targets.find(parent);
      if (target == targets.end()) continue;  // inside a directory that was refused
      const std::string path = LocalJoin(root, entry.relative);
      const std::string shown = base + "/" + entry.relative;
      if (entry.is_directory) {
        if (auto sub = AddDirectory(target->second, path, name, shown))
          targets.emplace(entry.relative, std::move(*sub));
      } else {
        AddFile(target->second, path, name, shown, entry.size, entry.modified);
      }
    }
  }

  // Plans the local directory path (named name) inside target; the target it becomes,
  // or nothing when it is refused.
  std::optional<RemoteTarget> AddDirectory(RemoteTarget& target, const std::string& path,
                                           const std::string& name, const std::string& shown) {
    TransferItem item;
    item.kind = ItemKind::kDirectory;
    item.action = ItemAction::kMakeDirectory;
    item.source = path;
    item.shown = shown;
    const std::string dos = target.NameFor(name, true);
    item.destination = target.path + dos;
    item.shown_destination = ShownDestination(target, dos);
    item.renamed = !SameDosName(name, dos, page_);
    if (dos.empty() ||
        page_.DosSize(item.destination) + 16 > static_cast<size_t>(kMaxRequestData)) {
      item.action = ItemAction::kRefuse;
      item.note = dos.empty() ? "no free DOS name is left in " + target.path
                              : "the remote path is too long for the link";
      plan_.Add(std::move(item));
      return std::nullopt;
    }
    const DosNameMap::Existing* existing = Find(target, dos);
    const bool exists = existing && existing->is_directory;
    if (exists) item.action = ItemAction::kUseDirectory;
    plan_.Add(std::move(item));
    return Target(target.path + dos + "\\", exists);
  }

  TFiler* filer_;
  TCodePage page_;  // the palmtop's, in which DOS names are chosen
  const PlanOptions& options_;
  TransferPlan plan_;
  RemoteTarget top_;
};

}  // namespace

void RequireLocalDirectory(const std::string& local_dir) {
  local::FileInfo st;
  if (local::Status(local_dir, &st)) {
    if (st.IsDirectory()) return;
    throw EPlanError(local_dir + " is not a directory");
  }
  if (errno == ENOENT || errno == ENOTDIR)
    throw EPlanError("The local directory " + local_dir + " does not exist");
  throw EPlanError("The local directory " + local_dir + " cannot be used: " + std::strerror(errno));
}

TransferPlan PlanGet(TFiler& filer, const std::vector<std::string>& remote_sources,
                     const std::string& local_dir, const PlanOptions& options) {
  RequireLocalDirectory(local_dir);
  if (!filer.IsConnected()) throw EFilerException::FromId(17);
  GetPlanner planner(filer, local_dir, options);
  for (const auto& source : remote_sources) planner.AddSource(source);
  return planner.Take();
}

TransferPlan PlanPutFile(const std::function<TFiler&()>& link, const std::string& source,
                         const std::string& remote_dir, const PlanOptions& options) {
  local::FileInfo st;
  const bool sendable = local::Status(source, &st) && st.IsRegular() &&
                        static_cast<uint64_t>(st.size) <= kLargestRemoteFileSize;
  // A source refused for what it is needs no link: the planner's refusal is all it gets.
  TFiler* filer = sendable ? &link() : nullptr;
  std::vector<DosNameMap::Existing> existing;
  if (filer)
    existing = CandidateEntries(*filer, RemoteDirectory(remote_dir), LocalBaseName(source), false,
                                options.retries);
  PlanOptions one_file = options;
  one_file.recursive = false;
  PutPlanner planner(filer, remote_dir, one_file, std::move(existing));
  planner.AddSource(source);
  return planner.Take();
}

TransferPlan PlanPut(TFiler& filer, const std::vector<std::string>& local_sources,
                     const std::string& remote_dir, const PlanOptions& options) {
  if (!filer.IsConnected()) throw EFilerException::FromId(17);
  if (!IsRemoteDriveRoot(remote_dir)) {
    std::string path = remote_dir;
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    const TFileList found = ListRemote(filer, path, options.retries, options.progress);
    if (found.size() != 1 || !IsDirectoryEntry(found[0].Object))
      throw EPlanError("The remote directory " + Printable(remote_dir) + " does not exist");
  }
  PutPlanner planner(filer, remote_dir, options);
  planner.ReserveNames(local_sources);
  for (const auto& source : local_sources) planner.AddSource(source);
  return planner.Take();
}

}  // namespace filer
