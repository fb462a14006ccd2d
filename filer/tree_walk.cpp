#include "tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "dos_name_map.h"
#include "filer.h"
#include "link_retry.h"
#include "local_files.h"
#include "local_name.h"
#include "remote_path.h"
#include "search_check.h"

namespace filer {
namespace {

// if_empty, when set, is called when the search of dir delivers nothing; otherwise (a
// directory its parent listed) that is a failed read.
void WalkRemoteDirectory(TFiler& filer, const std::string& dir, const std::string& relative,
                         int retries, const WalkProgress& progress, RemoteTree& tree,
                         const std::function<void()>& if_empty = {}) {
  const TFileList list = ListRemote(filer, dir + "*.*", retries, progress);
  if (list.empty()) {
    if (!if_empty) RequireListedEntries(dir, list);
    if_empty();
  }
  std::vector<std::pair<std::string, std::string>> subdirectories;  // path, relative
  std::set<std::string> names;  // upper case, as DOS compares them
  for (auto& entry : list) {
    if (entry.Name == "." || entry.Name == "..") continue;
    const std::string path = relative.empty() ? entry.Name : relative + "\\" + entry.Name;
    // Every name is outside input: one that no local path may be made of (a slash, a NUL,
    // a backslash, empty) is refused here, for every user of the walk.
    if (auto why = UnsafeLocalNameReason(entry.Name)) {
      tree.refused.push_back(
          {dir + entry.Name, "the palmtop gave a name that is no DOS name (" + *why + ")", path});
      continue;
    }
    // A name listed twice is one file: the first entry is taken, the rest noted.
    if (!names.insert(DosUpper(filer.CodePage, entry.Name)).second) {
      tree.noted.push_back({dir + entry.Name, kListedAgain, path});
      continue;
    }
    RemoteTreeEntry walked{path, entry.Object};
    if (walked.IsDirectory()) {
      const std::string below = dir + entry.Name + "\\";
      if (filer.CodePage.DosSize(below) + 3 > static_cast<size_t>(kMaxRequestData)) {
        tree.refused.push_back({below, "the path is too long for the link", path});
        continue;
      }
      subdirectories.emplace_back(below, path);
    }
    tree.entries.push_back(std::move(walked));
  }
  for (const auto& [below, path] : subdirectories)
    WalkRemoteDirectory(filer, below, path, retries, progress, tree);
}

std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  return a.back() == '/' ? a + b : a + "/" + b;
}

// Canonical form of path, or empty when it cannot be resolved.
std::string Canonical(const std::string& path) {
  std::string resolved;
  return local::RealPath(path, &resolved) ? resolved : std::string();
}

bool Inside(const std::string& path, const std::string& root) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         (root.back() == '/' || path[root.size()] == '/');
}

void WalkLocalDirectory(const std::string& root, const std::string& canonical_root,
                        const std::string& relative, const WalkProgress& progress,
                        LocalTree& tree) {
  const std::string dir = relative.empty() ? root : Join(root, relative);
  std::vector<std::string> names;
  if (!local::ListNames(dir, &names)) {
    if (relative.empty()) throw EInOutError("Cannot read " + dir + ": " + std::strerror(errno));
    tree.skipped.push_back(
        {dir, std::string("it cannot be read: ") + std::strerror(errno), relative});
    return;
  }
  std::sort(names.begin(), names.end());

  std::vector<std::string> subdirectories;
  auto take = [&](const std::string& name) {
    const std::string path = Join(dir, name);
    const std::string rel = relative.empty() ? name : relative + "/" + name;
    local::FileInfo st;
    if (!local::LinkStatus(path, &st)) {
      tree.skipped.push_back(
          {path, std::string("it cannot be read: ") + std::strerror(errno), rel});
      return;
    }
    if (st.IsSymlink()) {
      const std::string target = Canonical(path);
      local::FileInfo target_st;
      if (target.empty() || !local::Status(path, &target_st)) {
        tree.skipped.push_back({path, "it is a symbolic link leading nowhere", rel});
      } else if (!Inside(target, canonical_root)) {
        tree.skipped.push_back({path, "it is a symbolic link leading out of the tree", rel});
      } else if (!target_st.IsRegular()) {
        tree.skipped.push_back({path, "it is a symbolic link to something other than a file", rel});
      } else {
        tree.entries.push_back({rel, false, static_cast<int64_t>(target_st.size),
                                static_cast<time_t>(target_st.mtime), target_st.mtime_ns});
      }
      return;
    }
    if (st.IsDirectory()) {
      tree.entries.push_back({rel, true, 0, static_cast<time_t>(st.mtime), st.mtime_ns});
      subdirectories.push_back(rel);
    } else if (st.IsRegular()) {
      tree.entries.push_back(
          {rel, false, static_cast<int64_t>(st.size), static_cast<time_t>(st.mtime), st.mtime_ns});
    } else {
      tree.skipped.push_back({path, "it is not a regular file", rel});
    }
  };
  WalkPosition position{dir, true, 0};
  for (const auto& name : names) {
    take(name);
    ++position.entries;
    if (progress && !progress(position)) throw EWalkStopped();
  }
  for (const auto& rel : subdirectories)
    WalkLocalDirectory(root, canonical_root, rel, progress, tree);
}

}  // namespace

void CheckEmptyListing(TFiler& filer, const std::string& dir, const std::string& shown,
                       int retries) {
  const std::string top = RemoteDirectory(dir);
  if (IsRemoteDriveRoot(top)) return;
  const TFileList found = ListRemote(filer, top.substr(0, top.size() - 1), retries);
  if (found.empty()) throw ENoRemoteDirectory(shown, "it is not on the palmtop");
  if (found.size() != 1 || !found[0].Object.Attributes().Contains(TFileAttr::ftDirectory))
    throw ENoRemoteDirectory(shown, "it is not a directory");
  RequireListedEntries(top, {});
}

TFileList ListRemote(TFiler& filer, const std::string& path, int retries,
                     const WalkProgress& progress) {
  TFileList list;
  WalkPosition position{RemoteParent(path), false, 0};
  WithLinkRetries(filer, retries, [&] {
    list.clear();
    if (!progress) {
      filer.ReadDirectory(path, list);
    } else if (!filer.ReadDirectory(path, list, [&](size_t entries) {
                 position.entries = entries;
                 return progress(position);
               })) {
      throw EWalkStopped();
    }
  });
  return list;
}

RemoteTree WalkRemoteTree(TFiler& filer, const std::string& dir, int retries,
                          const WalkProgress& progress) {
  if (!filer.IsConnected()) throw EFilerException::FromId(17);
  RemoteTree tree;
  const std::string top = RemoteDirectory(dir);
  WalkRemoteDirectory(filer, top, "", retries, progress, tree,
                      [&] { CheckEmptyListing(filer, top, Printable(dir), retries); });
  return tree;
}

LocalTree WalkLocalTree(const std::string& dir, const WalkProgress& progress) {
  LocalTree tree;
  const std::string canonical = Canonical(dir);
  WalkLocalDirectory(dir, canonical.empty() ? dir : canonical, "", progress, tree);
  return tree;
}

}  // namespace filer
