// Walking a directory tree on either side, before anything is copied. The remote walk
// costs one directory search per directory (never a look-up per file); the local walk
// takes regular files and directories only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "file_object.h"

namespace filer {

class TFiler;

// An entry the walk passed over, and why.
struct WalkProblem {
  std::string path;    // the entry's path as its side writes it
  std::string reason;  // "it is a symbolic link leading out of the tree", ...
};

struct RemoteTreeEntry {
  std::string relative;  // below the walked directory, parts joined by '\' ("SUB\A.TXT")
  TFileObject object;    // as the directory search delivered it
  bool IsDirectory() const { return object.Attributes().Contains(TFileAttr::ftDirectory); }
};

struct RemoteTree {
  std::vector<RemoteTreeEntry> entries;  // parents before their contents
  std::vector<WalkProblem> refused;      // names no path may be made of
};

// Lists dir (a remote directory, with or without its closing backslash) and every
// directory below it with one search ("*.*") each, in the palmtop's order, each
// directory's entries before those of its subdirectories. "." and ".." are left out; an
// entry whose name is empty or holds a backslash is refused, and a directory whose path
// would not fit a request is not entered (refused). A failed search is tried again on a
// fresh connection up to retries more times (link_retry.h). Raises EFilerException 17
// when not connected, and the link's exceptions when every try failed.
RemoteTree WalkRemoteTree(TFiler& filer, const std::string& dir, int retries = 0);

struct LocalTreeEntry {
  std::string relative;  // below the walked directory, parts joined by '/' ("sub/a.txt")
  bool is_directory = false;
  int64_t size = 0;     // files only
  time_t modified = 0;  // the modification time
};

struct LocalTree {
  std::vector<LocalTreeEntry> entries;  // by name within a directory, parents first
  std::vector<WalkProblem> skipped;     // special files, links, unreadable directories
};

// Walks the local directory dir. Regular files and directories are taken; a symbolic
// link is followed only to a regular file inside the tree (a link to a directory could
// loop, one leading out of the tree would copy what the user did not choose); every
// other entry (devices, FIFOs, sockets, other links, unreadable directories) is skipped
// and reported. Raises EInOutError when dir itself cannot be read.
LocalTree WalkLocalTree(const std::string& dir);

}  // namespace filer
