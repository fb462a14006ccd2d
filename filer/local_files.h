// The core's view of the local file system: the few operations that receives, temporary
// files, walks, dates and the settings file need, with one implementation a platform
// (local_files_unix.cpp over POSIX, local_files_win.cpp over Win32 and the C runtime).
// Paths are UTF-8 with '/' between names; on Windows they become UTF-16 for the system.
// Files are always binary (no line-end translation). Every failure returns false (or -1)
// with errno set, so callers word their messages with std::strerror as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace filer::local {

// What may end a directory's name in a path: "/", and on Windows "\\" too.
extern const char kPathSeparators[];

enum class FileKind {
  kRegular,
  kDirectory,
  kSymlink,  // only from LinkStatus: Status follows links
  kNamedPipe,
  kCharDevice,
  kBlockDevice,
  kSocket,
  kOther,
};

struct FileInfo {
  FileKind kind = FileKind::kOther;
  uint64_t size = 0;
  int64_t mtime = 0;     // modification time, seconds since 1970 (UTC)
  int64_t mtime_ns = 0;  // the same to the nanosecond (as fine as the file system keeps it)
  uint32_t mode = 0;     // permission bits, 07777 (Windows: 0444 or 0666 by the read-only flag)
  uint64_t links = 1;    // names of the file (hard links)
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint64_t dev = 0;  // with ino: tells one file from another
  uint64_t ino = 0;

  bool IsRegular() const { return kind == FileKind::kRegular; }
  bool IsDirectory() const { return kind == FileKind::kDirectory; }
  bool IsSymlink() const { return kind == FileKind::kSymlink; }
};

// "a named pipe", "a character device", ...: what a file that is neither a regular file
// nor a directory is, for messages.
const char* KindName(FileKind kind);

// What path is, following links (Status) or not (LinkStatus), or what fd is open on.
bool Status(const std::string& path, FileInfo* info);
bool LinkStatus(const std::string& path, FileInfo* info);
bool Status(int fd, FileInfo* info);

// The absolute path of an existing path, every link resolved.
bool RealPath(const std::string& path, std::string* resolved);
// The names in dir, without "." and "..", in no particular order.
bool ListNames(const std::string& dir, std::vector<std::string>* names);
// Makes one directory (the umask applies).
bool MakeDirectory(const std::string& path);
// Removes a file (not a directory).
bool RemoveFile(const std::string& path);
// Puts from in the place of to in one step: to, when it exists, is replaced, never left
// missing. Windows: MoveFileExW with MOVEFILE_REPLACE_EXISTING.
bool ReplaceFile(const std::string& from, const std::string& to);
// Sets the modification time of path to seconds (the access time is left alone).
bool SetModificationTime(const std::string& path, int64_t seconds);
// Whether path exists; whether this user may change the file; may add names to dir.
bool Exists(const std::string& path);
bool MayWrite(const std::string& path);
bool MayAddTo(const std::string& dir);
// Why this platform would not keep name (one name, no separator) as it stands, or
// nothing: on Windows a device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with any
// extension) opens the device, a name ending in a dot or a space loses it, and
// < > : " | ? * and control characters are not allowed. The reason follows the name in a
// message: "is a device name on Windows (COM1)". Nothing on POSIX.
std::optional<std::string> ReservedNameReason(const std::string& name);
// True when info's file belongs to this user (always on Windows).
bool OwnedByThisUser(const FileInfo& info);
// The user's folder for temporary files (/tmp, %TEMP%).
std::string TemporaryDirectory();

// The local time of moment (localtime_r, localtime_s).
bool LocalTime(std::time_t moment, std::tm* local_time);

// A C stream (fopen's modes; use "b" for binary), or nullptr with errno set.
std::FILE* OpenStream(const std::string& path, const char* mode);
// A file created or emptied for writing as a binary stream, never through a final link (a
// link planted at a well-known name would send the writes elsewhere); nullptr with errno.
std::FILE* CreateStreamNoFollow(const std::string& path);

// Descriptors. Each is closed on exec and open in binary mode.
// An existing file for reading, opened without waiting (a named pipe with no writer would
// hold open() for ever) and then in blocking mode: callers check that it is a regular
// file before reading. For writing in place, without following a final link.
int OpenForReading(const std::string& path);
int OpenForRewriting(const std::string& path);
// For a look at a file that may be anything: read-only, without following a final link
// and without waiting (a named pipe opens at once).
int OpenToInspect(const std::string& path);
// A new file for reading and writing, refused (EEXIST) when path exists; mode as
// permission bits (the umask applies).
int CreateNewFile(const std::string& path, uint32_t mode);
// Some bytes; -1 on failure, 0 at the end. Interrupted calls are retried inside.
long long ReadSome(int fd, void* buffer, size_t size);
long long WriteSome(int fd, const void* data, size_t size);
long long ReadAt(int fd, void* buffer, size_t size, uint64_t offset);
long long WriteAt(int fd, const void* data, size_t size, uint64_t offset);
// The file's contents and size reach the disk.
bool Flush(int fd);
bool Close(int fd);
bool Truncate(int fd, uint64_t size);
// Room for the file to grow to size without running out of disk space half-way; 0, or
// an errno value (EOPNOTSUPP where the file system cannot reserve room).
int Reserve(int fd, uint64_t from, uint64_t size);
// The owner and the permission bits of an open file.
bool SetOwner(int fd, uint32_t uid, uint32_t gid);
bool SetMode(int fd, uint32_t mode);
// An exclusive lock without waiting, held until fd is closed; false when another
// descriptor holds one.
bool TryLock(int fd);

}  // namespace filer::local
