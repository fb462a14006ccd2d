// Palmtop paths: a drive and directory names joined by backslashes, as DOS writes them.
#pragma once

#include <string>

namespace filer {

// dir with a closing backslash, added when missing ("C:" and "C:\" both give "C:\").
std::string RemoteDirectory(const std::string& dir);

// What follows the last backslash of a remote path (the whole path when it has none).
std::string RemoteBaseName(const std::string& remote);

// What stands before the last part of a remote path, its backslash included ("C:\DATA\"
// for "C:\DATA\*.TXT"); empty when the path has no backslash.
std::string RemoteParent(const std::string& remote);

// True for a drive root: "C:" or "C:\".
bool IsRemoteDriveRoot(const std::string& remote);

// True when the last part of a remote path holds a DOS wildcard ('*' or '?').
bool HasRemoteWildcard(const std::string& remote);

}  // namespace filer
