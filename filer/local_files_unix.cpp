// The local file system over POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "local_files.h"

namespace filer::local {
namespace {

// Turns each file operation into one POSIX call, or a few, and keeps no state between calls. The
// three status functions differ only in how they find the file and then share one conversion from
// struct stat. Failures reach the caller as false, -1 or nullptr with the system call's own errno,
// while Reserve hands back an error number instead. Descriptors and streams belong to the caller,
// who must close them.
FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kSymlink;
  if (S_ISFIFO(mode)) return FileKind::kNamedPipe;
  if (S_ISCHR(mode)) return FileKind::kCharDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

void Fill(const struct stat& st, FileInfo* info) {
  info->kind = KindOf(st.st_mode);
  info->size = static_cast<uint64_t>(st.st_size);
  info->mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
  // Negative times work too: tv_sec -1 with tv_nsec 500,000,000 gives -500,000,000, half a second
  // before 1970, while mtime stays -1.
  info->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  // The mask drops the file type that shares st_mode: 0100644 becomes 0644.
  info->mode = static_cast<uint32_t>(st.st_mode & 07777);
  info->links = static_cast<uint64_t>(st.st_nlink);
  info->uid = static_cast<uint32_t>(st.st_uid);
  info->gid = static_cast<uint32_t>(st.st_gid);
  info->dev = static_cast<uint64_t>(st.st_dev);
  info->ino = static_cast<uint64_t>(st.st_ino);
}

}  // namespace

const char kPathSeparators[] = "/";

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kRegular:
      return "a regular file";
    case FileKind::kDirectory:
      return "a directory";
    case FileKind::kSymlink:
      return "a symbolic link";
    case FileKind::kNamedPipe:
      return "a named pipe";
    case FileKind::kCharDevice:
      return "a character device";
    case FileKind::kBlockDevice:
      return "a block device";
    case FileKind::kSocket:
      return "a socket";
    case FileKind::kOther:
      break;
  }
  return "a special file";
}

bool Status(const std::string& path, FileInfo* info) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  Fill(st, info);
  return true;
}

bool LinkStatus(const std::string& path, FileInfo* info) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  Fill(st, info);
  return true;
}

bool Status(int fd, FileInfo* info) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  Fill(st, info);
  return true;
}

bool RealPath(const std::string& path, std::string* resolved) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return false;
  *resolved = buffer;
  return true;
}

bool ListNames(const std::string& dir, std::vector<std::string>* names) {
  DIR* stream = ::opendir(dir.c_str());
  if (!stream) return false;
  names->clear();
  // readdir() returns null both at the end and on an error, and only the error sets errno, so it
  // must be zero before the loop.
  errno = 0;
  while (const dirent* d = ::readdir(stream)) {
    const std::string name = d->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  // Kept across closedir(), which may set errno itself. After a read error names still holds what
  // was read so far.
  const int error = errno;
  ::closedir(stream);
  errno = error;
  return error == 0;
}

bool MakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool ReplaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool SetModificationTime(const std::string& path, int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT keeps the access time as it is, and the tv_sec beside it is ignored.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<std::time_t>(seconds);
  times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool MayWrite(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

bool MayAddTo(const std::string& dir) { return ::access(dir.c_str(), W_OK | X_OK) == 0; }

std::optional<std::string> ReservedNameReason(const std::string&) { return std::nullopt; }

bool OwnedByThisUser(const FileInfo& info) { return info.uid == ::geteuid(); }

std::string TemporaryDirectory() {
  std::error_code ec;
  const auto dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : dir.string();
}

bool LocalTime(std::time_t moment, std::tm* local_time) {
  return ::localtime_r(&moment, local_time) != nullptr;
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::FILE* CreateStreamNoFollow(const std::string& path) {
  // O_NOFOLLOW guards the last name only; links in the directories before it are still followed.
  // 0600 applies when the file is created, and an existing file keeps its mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "wb");
  // The stream owns fd only once fdopen() succeeds, so a failure must close it here.
  if (!stream) ::close(fd);
  return stream;
}

int OpenForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Only the open must not wait; later reads should block until data comes, so O_NONBLOCK is
  // cleared and the other flags are kept.
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int OpenForRewriting(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
}

// O_NONBLOCK stays set on this descriptor, unlike the one from OpenForReading.
int OpenToInspect(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

int CreateNewFile(const std::string& path, uint32_t mode) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
}

// May return fewer bytes than size, so a caller that needs them all must loop until it has them or
// gets 0.
long long ReadSome(int fd, void* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

long long WriteSome(int fd, const void* data, size_t size) {
  for (;;) {
    const ssize_t n = ::write(fd, data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

long long ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

long long WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool Flush(int fd) { return ::fsync(fd) == 0; }

bool Close(int fd) { return ::close(fd) == 0; }

bool Truncate(int fd, uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

int Reserve(int fd, uint64_t from, uint64_t size) {
  // posix_fallocate() returns the error number and does not set errno, so its result passes
  // straight through.
  return ::posix_fallocate(fd, static_cast<off_t>(from), static_cast<off_t>(size));
}

// Comes before SetMode when both are used: a change of owner may clear the set-user-ID and
// set-group-ID bits.
bool SetOwner(int fd, uint32_t uid, uint32_t gid) {
  return ::fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid)) == 0;
}

bool SetMode(int fd, uint32_t mode) { return ::fchmod(fd, static_cast<mode_t>(mode)) == 0; }

// flock() ties the lock to the open file, so a second open of the same path is refused even within
// this process, while a dup() of fd shares the lock.
bool TryLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace filer::local
