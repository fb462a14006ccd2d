// Palmtop paths as the commands take them and local names made from them. Remote names
// come from the user or from the far end and are checked before they become local paths.
#pragma once

#include <optional>
#include <string>

namespace cli {

// DIR with a closing backslash, added when missing ("C:" and "C:\" both give "C:\").
std::string RemoteDirectory(const std::string& dir);

// What follows the last backslash of a remote path (the whole path when it has none).
std::string RemoteBaseName(const std::string& remote);

// Why name cannot be used as a local file name inside a chosen directory (it is empty,
// "." or "..", or holds a slash), or nothing when it is safe.
std::optional<std::string> UnsafeLocalNameReason(const std::string& name);

// A remote name made fit for one line of a terminal: control bytes become '?'.
std::string Printable(const std::string& name);

}  // namespace cli
