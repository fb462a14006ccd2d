#include "temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>

namespace filer {
namespace {

constexpr char kMark[] = ".parlane-";
constexpr char kSuffix[] = ".part";
constexpr size_t kDigits = 6;
// A file name may hold 255 bytes; the base is cut so that the hidden name still fits.
constexpr size_t kLongestBase = 200;
// A temporary file younger than this is never taken for a stale one.
constexpr time_t kStaleAfterSeconds = 60;

}  // namespace

bool IsTemporaryFileName(const std::string& name) {
  const size_t mark_size = sizeof kMark - 1;
  const size_t suffix_size = sizeof kSuffix - 1;
  if (name.size() < 2 + mark_size + kDigits + suffix_size || name[0] != '.') return false;
  if (name.compare(name.size() - suffix_size, suffix_size, kSuffix) != 0) return false;
  const size_t digits_at = name.size() - suffix_size - kDigits;
  for (size_t i = digits_at; i < digits_at + kDigits; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return name.compare(digits_at - mark_size, mark_size, kMark) == 0 && digits_at - mark_size > 1;
}

int CreateTemporaryFile(const std::string& dir, const std::string& base, mode_t mode,
                        std::string* path) {
  static std::mt19937 random{std::random_device{}()};
  const std::string stem = dir + "/." + base.substr(0, kLongestBase) + kMark;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char digits[kDigits + 1];
    std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(random() % 1000000));
    const std::string candidate = stem + digits + kSuffix;
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Held until the descriptor is closed: the mark of a live receive.
    ::flock(fd, LOCK_EX | LOCK_NB);
    *path = candidate;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

void RemoveStaleTemporaryFiles(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const int dir_fd = ::dirfd(d);
  const time_t now = std::time(nullptr);
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (!IsTemporaryFileName(name)) continue;
    const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    const bool candidate = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                           st.st_uid == ::geteuid() && now - st.st_mtime >= kStaleAfterSeconds &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Removed only while locked here, and only if the name still leads to this file.
    struct stat again;
    if (candidate && ::fstatat(dir_fd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 &&
        again.st_dev == st.st_dev && again.st_ino == st.st_ino)
      ::unlinkat(dir_fd, name.c_str(), 0);
    ::close(fd);
  }
  ::closedir(d);
}

}  // namespace filer
