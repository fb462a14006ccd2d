// Walking a directory tree on either side, before anything is copied. The remote walk
// costs one directory search per directory (never a look-up per file); the local walk
// takes regular files and directories only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_object.h"

namespace filer {

class TFiler;

// How far a walk is: the directory it is reading (as its side writes it: "C:\DATA\", or
// "/home/me/memos") and how many of that directory's entries it has taken in.
struct WalkPosition {
  std::string directory;
  bool local = false;
  size_t entries = 0;
};

// Told after each entry a walk takes in; false stops the walk there with EWalkStopped. A
// window handles its messages here, so that it stays usable during a long walk.
using WalkProgress = std::function<bool(const WalkPosition& position)>;

// A walk stopped by its WalkProgress. Nothing that was read so far is kept.
class EWalkStopped : public std::runtime_error {
 public:
  EWalkStopped() : std::runtime_error("The walk was stopped") {}
};

// The directory a remote walk starts from is not on the palmtop: a drive it does not
// serve, a directory that is not there, or a file. A walk of it would look like one of
// an empty directory, and a synchronisation would take every file as deleted there.
class ENoRemoteDirectory : public std::runtime_error {
 public:
  ENoRemoteDirectory(const std::string& dir, const std::string& reason)
      : std::runtime_error("Couldn't list " + dir + ": " + reason), reason_(reason) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// The entries of one remote directory search (path: a directory with a mask, or a name),
// tried again on a fresh connection up to retries more times after a failure of the link
// (link_retry.h). progress, when set, is told after each entry.
TFileList ListRemote(TFiler& filer, const std::string& path, int retries,
                     const WalkProgress& progress = {});

// For a listing of the directory dir ("C:\DATA" or "C:\DATA\") that delivered nothing
// under a status that tells no failure (a failure raises ESearchFailed in the search
// itself, search_check.h): returns for a drive root, which may be empty; below a root
// raises ENoRemoteDirectory when dir is not there or is not a directory (looked up in its
// parent), and ESearchFailed when it is a directory, which always lists "." and "..".
// shown is dir as the caller wrote it. The window, the mount and the CLI call this for
// every empty listing they are given.
void CheckEmptyListing(TFiler& filer, const std::string& dir, const std::string& shown,
                       int retries);

// An entry the walk passed over, and why.
struct WalkProblem {
  std::string path;    // the entry's path as its side writes it
  std::string reason;  // "it is a symbolic link leading out of the tree", ...
  // Below the walked directory, as its tree entries write it ("" when not set): what is
  // passed over there is not gone.
  std::string relative;
};

// Why a second entry of one name in a listing is passed over.
inline constexpr const char* kListedAgain = "listed again; its first entry is taken";

struct RemoteTreeEntry {
  std::string relative;  // below the walked directory, parts joined by '\' ("SUB\A.TXT")
  TFileObject object;    // as the directory search delivered it
  bool IsDirectory() const { return object.Attributes().Contains(TFileAttr::ftDirectory); }
};

struct RemoteTree {
  std::vector<RemoteTreeEntry> entries;  // parents before their contents
  std::vector<WalkProblem> refused;      // names no path may be made of
  std::vector<WalkProblem> noted;        // names listed again (the first entry is taken)
};

// Lists dir (a remote directory, with or without its closing backslash) and every
// directory below it with one search ("*.*") each, in the palmtop's order, each
// directory's entries before those of its subdirectories. "." and ".." are left out; an
// entry whose name no local path may be made of (UnsafeLocalNameReason: empty, or holding
// a slash, a backslash or a NUL) is refused, and a directory whose path would not fit a
// request is not entered (refused). A failed search is tried again on a
// fresh connection up to retries more times (link_retry.h). Raises EFilerException 17
// when not connected, ENoRemoteDirectory when dir is not a directory on the palmtop,
// ESearchFailed when a search of it or of a directory below it failed (search_check.h:
// a failed read is never an empty directory), the link's exceptions when every try
// failed, and EWalkStopped when progress stops it.
RemoteTree WalkRemoteTree(TFiler& filer, const std::string& dir, int retries = 0,
                          const WalkProgress& progress = {});

struct LocalTreeEntry {
  std::string relative;  // below the walked directory, parts joined by '/' ("sub/a.txt")
  bool is_directory = false;
  int64_t size = 0;         // files only
  time_t modified = 0;      // the modification time
  int64_t modified_ns = 0;  // the same to the nanosecond, since 1970
};

struct LocalTree {
  std::vector<LocalTreeEntry> entries;  // by name within a directory, parents first
  std::vector<WalkProblem> skipped;     // special files, links, unreadable directories
};

// Walks the local directory dir. Regular files and directories are taken; a symbolic
// link is followed only to a regular file inside the tree (a link to a directory could
// loop, one leading out of the tree would copy what the user did not choose); every
// other entry (devices, FIFOs, sockets, other links, unreadable directories) is skipped
// and reported. Raises EInOutError when dir itself cannot be read, and EWalkStopped when
// progress stops it.
LocalTree WalkLocalTree(const std::string& dir, const WalkProgress& progress = {});

}  // namespace filer
