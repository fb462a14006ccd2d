/*
 * Splits and tests palmtop paths purely as text, with the backslash as the only separator, so
 * RemoteParent and RemoteBaseName of one path join back into it.
 */
#include "remote_path.h"

namespace filer {

std::string RemoteDirectory(const std::string& dir) {
  // An empty dir has no last character to test; it falls through and becomes "\".
  if (!dir.empty() && dir.back() == '\\') return dir;
  return dir + '\\';
}

std::string RemoteBaseName(const std::string& remote) {
  const auto slash = remote.find_last_of('\\');
  return slash == std::string::npos ? remote : remote.substr(slash + 1);
}

std::string RemoteParent(const std::string& remote) {
  const auto slash = remote.find_last_of('\\');
  return slash == std::string::npos ? std::string() : remote.substr(0, slash + 1);
}

bool IsRemoteDriveRoot(const std::string& remote) {
  const bool letter = !remote.empty() && ((remote[0] >= 'A' && remote[0] <= 'Z') ||
                                          (remote[0] >= 'a' && remote[0] <= 'z'));
  return letter && remote.size() >= 2 && remote[1] == ':' &&
         (remote.size() == 2 || (remote.size() == 3 && remote[2] == '\\'));
}

// A wildcard in an earlier part does not count: "C:\A*\B.TXT" gives false.
bool HasRemoteWildcard(const std::string& remote) {
  return RemoteBaseName(remote).find_first_of("*?") != std::string::npos;
}

}  // namespace filer
