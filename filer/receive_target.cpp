#include "receive_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "exceptions.h"

namespace filer {
namespace {

std::string DirectoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

[[noreturn]] void Refuse(const std::string& destination, const std::string& why) {
  throw EInOutError("Cannot receive into " + destination + ": " + why + "; it was left as it is");
}

std::string UsersTemporaryDirectory() {
  std::error_code ec;
  const auto dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : dir.string();
}

}  // namespace

std::optional<ReceiveTarget> PlanReceive(const std::string& destination) {
  ReceiveTarget target;
  target.path = destination;
  struct stat st;
  if (::lstat(destination.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The link stays; the file it leads to is what gets replaced.
    char resolved[PATH_MAX];
    if (!::realpath(destination.c_str(), resolved)) {
      if (errno == ENOENT) Refuse(destination, "it is a symbolic link to a missing file");
      return std::nullopt;
    }
    target.path = resolved;
  }

  if (::stat(target.path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    if (!S_ISREG(st.st_mode))
      Refuse(destination, std::string("it is ") + KindOf(st.st_mode) + ", not a regular file");
    // The earlier file must be one this user may change, as an in-place write would.
    if (::access(target.path.c_str(), W_OK) != 0) return std::nullopt;
    target.exists = true;
    target.mode = st.st_mode & 07777;
    target.uid = st.st_uid;
    target.gid = st.st_gid;
    target.dev = st.st_dev;
    target.ino = st.st_ino;
  } else if (errno != ENOENT) {
    return std::nullopt;
  }

  const std::string dir = DirectoryOf(target.path);
  const bool dir_writable = ::access(dir.c_str(), W_OK | X_OK) == 0;
  if (!dir_writable && !target.exists) return std::nullopt;
  // Replacing the name would cut the file off from its other names, and is impossible in
  // a directory this user cannot write: there the earlier file's contents are rewritten.
  target.in_place = target.exists && (st.st_nlink > 1 || !dir_writable);
  target.temp_dir = dir_writable ? dir : UsersTemporaryDirectory();
  return target;
}

}  // namespace filer
