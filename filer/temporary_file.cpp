#include "temporary_file.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "local_files.h"

namespace filer {
namespace {

constexpr char kMark[] = ".parlane-";
constexpr char kSuffix[] = ".part";
constexpr size_t kDigits = 6;
// A file name may hold 255 bytes; the base is cut so that the hidden name still fits.
constexpr size_t kLongestBase = 200;
// A temporary file younger than this is never taken for a stale one.
constexpr time_t kStaleAfterSeconds = 60;

thread_local StaleScanOnce* current_scan_scope = nullptr;

}  // namespace

StaleScanOnce::StaleScanOnce() {
  if (current_scan_scope) return;
  current_scan_scope = this;
  outermost_ = true;
}

StaleScanOnce::~StaleScanOnce() {
  if (outermost_) current_scan_scope = nullptr;
}

bool StaleScanOnce::FirstLookAt(const std::string& dir) {
  return !current_scan_scope || current_scan_scope->scanned_.insert(dir).second;
}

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

int CreateTemporaryFile(const std::string& dir, const std::string& base, uint32_t mode,
                        std::string* path) {
  static std::mt19937 random{std::random_device{}()};
  const std::string stem = dir + "/." + base.substr(0, kLongestBase) + kMark;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char digits[kDigits + 1];
    std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(random() % 1000000));
    const std::string candidate = stem + digits + kSuffix;
    const int fd = local::CreateNewFile(candidate, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Held until the descriptor is closed: the mark of a live receive.
    local::TryLock(fd);
    *path = candidate;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

void RemoveStaleTemporaryFiles(const std::string& dir) {
  if (!StaleScanOnce::FirstLookAt(dir)) return;
  std::vector<std::string> names;
  if (!local::ListNames(dir, &names)) return;
  const time_t now = std::time(nullptr);
  for (const std::string& name : names) {
    if (!IsTemporaryFileName(name)) continue;
    const std::string path = dir + "/" + name;
    const int fd = local::OpenToInspect(path);
    if (fd < 0) continue;
    local::FileInfo st;
    const bool candidate = local::Status(fd, &st) && st.IsRegular() && local::OwnedByThisUser(st) &&
                           now - st.mtime >= kStaleAfterSeconds && local::TryLock(fd);
    // Removed only while locked here, and only if the name still leads to this file.
    local::FileInfo again;
    if (candidate && local::LinkStatus(path, &again) && again.dev == st.dev && again.ino == st.ino)
      local::RemoveFile(path);
    local::Close(fd);
  }
}

}  // namespace filer
