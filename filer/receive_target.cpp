#include "receive_target.h"

#include <cerrno>

#include "exceptions.h"
#include "local_files.h"

namespace filer {
namespace {

std::string DirectoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

[[noreturn]] void Refuse(const std::string& destination, const std::string& why) {
  throw EInOutError("Cannot receive into " + destination + ": " + why + "; it was left as it is");
}

}  // namespace

std::optional<ReceiveTarget> PlanReceive(const std::string& destination) {
  ReceiveTarget target;
  target.path = destination;
  local::FileInfo st;
  if (local::LinkStatus(destination, &st) && st.IsSymlink()) {
    // The link stays; the file it leads to is what gets replaced.
    std::string resolved;
    if (!local::RealPath(destination, &resolved)) {
      if (errno == ENOENT) Refuse(destination, "it is a symbolic link to a missing file");
      return std::nullopt;
    }
    target.path = resolved;
  }

  if (local::Status(target.path, &st)) {
    if (st.IsDirectory()) return std::nullopt;
    if (!st.IsRegular())
      Refuse(destination,
             std::string("it is ") + local::KindName(st.kind) + ", not a regular file");
    // The earlier file must be one this user may change, as an in-place write would.
    if (!local::MayWrite(target.path)) return std::nullopt;
    target.exists = true;
    target.mode = st.mode;
    target.uid = st.uid;
    target.gid = st.gid;
    target.dev = st.dev;
    target.ino = st.ino;
  } else if (errno != ENOENT) {
    return std::nullopt;
  }

  const std::string dir = DirectoryOf(target.path);
  const bool dir_writable = local::MayAddTo(dir);
  if (!dir_writable && !target.exists) return std::nullopt;
  // Replacing the name would cut the file off from its other names, and is impossible in
  // a directory this user cannot write: there the earlier file's contents are rewritten.
  target.in_place = target.exists && (st.links > 1 || !dir_writable);
  target.temp_dir = dir_writable ? dir : local::TemporaryDirectory();
  return target;
}

}  // namespace filer
