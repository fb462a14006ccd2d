// Where a received file goes, decided before anything is received, so that replacing an
// earlier file keeps what the user had: a symbolic link stays a link and its target gets
// the new contents; the permission bits (and the owner, where the process may set it)
// stay; a file with other hard links, or in a directory this user cannot write, is
// rewritten in place rather than replaced, once the whole file has arrived elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace filer {

struct ReceiveTarget {
  std::string path;       // the file written: the destination, or the target of its link
  std::string temp_dir;   // where the temporary file is made
  bool exists = false;    // path holds an earlier file
  bool in_place = false;  // the earlier file is rewritten in place, not replaced
  // Of the earlier file:
  uint32_t mode = 0;
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint64_t dev = 0;
  uint64_t ino = 0;
};

// Decides how destination is received. Nothing when no file can be made there: a
// directory, an earlier file this user may not write, a missing or unusable directory.
// Raises EInOutError, with the reason, for a destination that exists and is not a
// regular file (a named pipe, a device, a socket) or is a link that leads nowhere.
std::optional<ReceiveTarget> PlanReceive(const std::string& destination);

}  // namespace filer
