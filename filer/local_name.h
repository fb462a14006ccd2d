// Names from the far end that become local names. A directory entry's name is outside
// input: one that would make a local path leave the chosen directory is refused.
#pragma once

#include <optional>
#include <string>

namespace filer {

// Why name cannot be used as a local file name inside a chosen directory (it is empty,
// "." or "..", or holds a slash, a backslash or a NUL byte, or is a name the platform
// would not keep as it is: local::ReservedNameReason), or nothing when it is safe.
std::optional<std::string> UnsafeLocalNameReason(const std::string& name);

// Why a path of names from the far end, joined by separator ("SUB\\A.TXT" with '\\'),
// cannot be made a path below a chosen directory: the reason of its first part that
// UnsafeLocalNameReason refuses ("." and ".." among them), or nothing when every part is
// safe. Every walk, plan, sync, mount and window that makes a local path of remote names
// checks each part through these two.
std::optional<std::string> UnsafeRelativePathReason(const std::string& relative, char separator);

// A name (UTF-8, as every name on this side) made fit for one line of a terminal: each
// control character (C0, DEL and C1) and each byte that is not UTF-8 becomes '?'.
std::string Printable(const std::string& name);

}  // namespace filer
