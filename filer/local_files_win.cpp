// The local file system over Win32. Descriptors are the C runtime's, made from Win32
// handles (_open_osfhandle) in binary mode, so that the core reads and writes them as on
// POSIX. Every file is opened sharing reading, writing and deletion, so that a received
// file can be renamed into place while still open and locked, as on POSIX.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// windows.h names a macro ReplaceFile after its own call; this unit defines ours.
#undef ReplaceFile

#include <cctype>
#include <cerrno>
#include <string_view>

#include "local_files.h"
#include "wide_text_win.h"

namespace filer::local {
namespace {

// Carries out the file operations through Win32 calls and reports their failures as errno values.
// Paths are widened to UTF-16 on the way in, and full paths that come back are narrowed and given
// '/' separators. A descriptor starts as a CreateFileW handle, which it then owns; reads, writes
// and locks fetch that handle back from it. A failure must become errno before another Win32 call
// can replace the last error, so handles are closed after that step.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochTicks = 116444736000000000LL;

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    // A lock held elsewhere arrives as ERROR_LOCK_VIOLATION, so a refused TryLock leaves EBUSY
    // here, where flock() leaves EWOULDBLOCK.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return EINVAL;
    default:
      return EIO;
  }
}

// Sets errno from the last Win32 error and returns what a failure returns.
bool Failed() {
  errno = ErrnoOf(::GetLastError());
  return false;
}

int64_t TicksOf(const FILETIME& time) {
  // The high half is widened before the shift, because shifting a 32-bit DWORD by 32 is undefined.
  // High 1 and low 0 give 4,294,967,296 ticks.
  return static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 |
                              time.dwLowDateTime);
}

bool Fill(HANDLE handle, FileInfo* info) {
  BY_HANDLE_FILE_INFORMATION about;
  const DWORD type = ::GetFileType(handle);
  // Consoles and pipes have no file record to read, so they are told apart first and keep
  // FileInfo's defaults, such as size 0 and one link.
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    *info = FileInfo{};
    info->kind = type == FILE_TYPE_CHAR ? FileKind::kCharDevice : FileKind::kNamedPipe;
    return true;
  }
  if (!::GetFileInformationByHandle(handle, &about)) return Failed();
  const bool directory = about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  info->kind = directory ? FileKind::kDirectory : FileKind::kRegular;
  info->size =
      directory ? 0 : (static_cast<uint64_t>(about.nFileSizeHigh) << 32 | about.nFileSizeLow);
  const int64_t ticks = TicksOf(about.ftLastWriteTime) - kEpochTicks;
  info->mtime_ns = ticks * 100;
  // Rounds down to the whole second, where plain division would round towards zero before 1970.
  // One tick before 1970 gives -((1 + 9,999,999) / 10,000,000) = -1, and -10,000,001 ticks give
  // -2.
  info->mtime = ticks >= 0 ? ticks / 10'000'000 : -((-ticks + 9'999'999) / 10'000'000);
  info->mode = (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  info->links = about.nNumberOfLinks;
  info->uid = 0;
  info->gid = 0;
  info->dev = about.dwVolumeSerialNumber;
  info->ino = static_cast<uint64_t>(about.nFileIndexHigh) << 32 | about.nFileIndexLow;
  return true;
}

HANDLE OpenHandle(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  return ::CreateFileW(Wide(path).c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

// A C runtime descriptor over handle, binary; -1 with errno set when handle is invalid.
int DescriptorOf(HANDLE handle, int flags) {
  if (handle == INVALID_HANDLE_VALUE) {
    Failed();
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  // The descriptor takes over the handle only on success; after a failure nothing else would close
  // it.
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Offset as the OVERLAPPED record that positions one ReadFile or WriteFile.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

}  // namespace

const char kPathSeparators[] = "/\\";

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
      return "a device";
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
  // Access 0 asks for attributes only, so a file that this user may not read can still be
  // described. Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW refuses to open a directory.
  const HANDLE handle = OpenHandle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  const bool ok = Fill(handle, info);
  ::CloseHandle(handle);
  return ok;
}

// Links are followed by the system; the core sees the files they lead to.
bool LinkStatus(const std::string& path, FileInfo* info) { return Status(path, info); }

bool Status(int fd, FileInfo* info) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return Fill(handle, info);
}

bool RealPath(const std::string& path, std::string* resolved) {
  const std::wstring wide = Wide(path);
  // GetFullPathNameW works on the text alone and accepts a path that does not exist, so existence
  // is checked first.
  if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return Failed();
  // With no buffer the call returns the room needed, final null included; the second call returns
  // the length without it. C:\A needs 5 and then gives 4.
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return Failed();
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return Failed();
  full.resize(length);
  // The core splits paths at '/', which every Win32 call takes as well.
  for (wchar_t& c : full)
    if (c == L'\\') c = L'/';
  // A closing slash goes, except in a drive root: "C:/" has three characters and keeps it, since
  // "C:" alone means the current directory of that drive.
  if (full.size() > 3 && full.back() == L'/') full.pop_back();
  *resolved = Narrow(full);
  return true;
}

bool ListNames(const std::string& dir, std::vector<std::string>* names) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(Wide(dir + "/*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return Failed();
  names->clear();
  do {
    const std::string name = Narrow(found.cFileName);
    if (name != "." && name != "..") names->push_back(name);
  } while (::FindNextFileW(search, &found));
  // FindNextFileW returns false both at the end and on an error. The last error tells which, and
  // it must be read before FindClose can change it. After an error names still holds what was
  // found so far.
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  if (error == ERROR_NO_MORE_FILES) return true;
  errno = ErrnoOf(error);
  return false;
}

bool MakeDirectory(const std::string& path) {
  return ::CreateDirectoryW(Wide(path).c_str(), nullptr) ? true : Failed();
}

bool RemoveFile(const std::string& path) {
  return ::DeleteFileW(Wide(path).c_str()) ? true : Failed();
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  // std::rename refuses an existing target here; this replaces it in one step.
  return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? true
             : Failed();
}

bool SetModificationTime(const std::string& path, int64_t seconds) {
  const HANDLE handle =
      OpenHandle(path, FILE_WRITE_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  // Seconds 1 becomes 10,000,000 ticks past the epoch, 116,444,736,010,000,000 in all. SetFileTime
  // below gets null for the creation and access times, which leaves both alone.
  const auto ticks = static_cast<uint64_t>(seconds * 10'000'000 + kEpochTicks);
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(ticks);
  written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  const bool ok = ::SetFileTime(handle, nullptr, nullptr, &written) ? true : Failed();
  ::CloseHandle(handle);
  return ok;
}

bool Exists(const std::string& path) {
  return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES ? true : Failed();
}

// Judged by the read-only flag alone. Access lists are not looked at, so true does not promise
// that an open for writing succeeds.
bool MayWrite(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed();
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  errno = EACCES;
  return false;
}

// Checks only that dir is a directory; a read-only flag on a directory does not stop new files in
// it.
bool MayAddTo(const std::string& dir) {
  const DWORD attributes = ::GetFileAttributesW(Wide(dir).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed();
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
  errno = ENOTDIR;
  return false;
}

std::optional<std::string> ReservedNameReason(const std::string& name) {
  for (const char c : name) {
    // Unsigned, because the bytes of a UTF-8 letter beyond ASCII may be negative as char and would
    // pass for control characters.
    if (static_cast<unsigned char>(c) < 0x20)
      return "holds a control character, which Windows does not allow";
    if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
      return std::string("holds '") + c + "', which Windows does not allow in a name";
  }
  if (!name.empty() && (name.back() == '.' || name.back() == ' '))
    return "ends in a dot or a space, which Windows would drop";
  // The device names stand for the device whatever follows the first dot, and spaces
  // before that dot are dropped.
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // COM1 matches, while COM0 and COM10 do not. "com1 .txt" is cut at the dot to "com1 ", loses the
  // space and becomes COM1 in capitals, so it is refused too.
  const bool numbered = base.size() == 4 &&
                        (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
                        base[3] >= '1' && base[3] <= '9';
  if (numbered || base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
    return "is a device name on Windows (" + base + "): writing it would reach the device";
  return std::nullopt;
}

bool OwnedByThisUser(const FileInfo&) { return true; }

std::string TemporaryDirectory() {
  wchar_t buffer[MAX_PATH + 2];
  // On success length leaves out the final null. 0 is a failure, and a length beyond the buffer is
  // the room it would have needed.
  const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return "C:/Windows/Temp";
  std::wstring dir(buffer, length);
  for (wchar_t& c : dir)
    if (c == L'\\') c = L'/';
  if (dir.size() > 3 && dir.back() == L'/') dir.pop_back();
  return Narrow(dir);
}

bool LocalTime(std::time_t moment, std::tm* local_time) {
  return ::localtime_s(local_time, &moment) == 0;
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
  return ::_wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

std::FILE* CreateStreamNoFollow(const std::string& path) { return OpenStream(path, "wb"); }

int OpenForReading(const std::string& path) {
  return DescriptorOf(OpenHandle(path, GENERIC_READ, OPEN_EXISTING, 0), _O_RDONLY);
}

int OpenForRewriting(const std::string& path) {
  return DescriptorOf(OpenHandle(path, GENERIC_WRITE, OPEN_EXISTING, 0), _O_WRONLY);
}

int OpenToInspect(const std::string& path) { return OpenForReading(path); }

int CreateNewFile(const std::string& path, uint32_t mode) {
  // Only the owner's write bit counts: 0600 makes an ordinary file and 0444 a read-only one. The
  // flag binds later opens, so this descriptor can still write.
  const DWORD attributes = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  return DescriptorOf(OpenHandle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, attributes),
                      _O_RDWR);
}

long long ReadSome(int fd, void* buffer, size_t size) {
  DWORD got = 0;
  if (::ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(size), &got, nullptr)) return got;
  // A pipe whose writing end has closed reports this error, where POSIX read() returns 0; callers
  // see an end of file in both cases.
  if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
  Failed();
  return -1;
}

long long WriteSome(int fd, const void* data, size_t size) {
  DWORD put = 0;
  if (::WriteFile(HandleOf(fd), data, static_cast<DWORD>(size), &put, nullptr)) return put;
  Failed();
  return -1;
}

long long ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  // The handle is synchronous, so the record only supplies the position. The call also moves the
  // file position, unlike pread(), and a ReadSome afterwards goes on from there.
  if (::ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(size), &got, &at)) return got;
  // A read at the end fails with this error when a position is given; without one it succeeds with
  // 0 bytes.
  if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
  Failed();
  return -1;
}

long long WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
  OVERLAPPED at = At(offset);
  DWORD put = 0;
  if (::WriteFile(HandleOf(fd), data, static_cast<DWORD>(size), &put, &at)) return put;
  Failed();
  return -1;
}

bool Flush(int fd) { return ::FlushFileBuffers(HandleOf(fd)) ? true : Failed(); }

// Closes the Win32 handle as well, and with it goes a lock taken by TryLock.
bool Close(int fd) { return ::_close(fd) == 0; }

bool Truncate(int fd, uint64_t size) {
  const HANDLE handle = HandleOf(fd);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  // Windows cuts or extends a file at its current position, so the position is moved first and
  // stays at size afterwards; ftruncate() leaves it alone.
  if (!::SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))
    return Failed();
  return true;
}

int Reserve(int, uint64_t, uint64_t) { return EOPNOTSUPP; }

// Windows keeps no owner or permission bits that a receive could carry over; the
// read-only flag is the only one, and a read-only file is never replaced.
bool SetOwner(int, uint32_t, uint32_t) { return true; }
bool SetMode(int, uint32_t) { return true; }

bool TryLock(int fd) {
  // One byte far past any end of file: the lock marks the file as held without keeping
  // any of its contents from the maker's own reads and writes.
  OVERLAPPED at = At(0x7FFFFFFFFFFFFFFEULL);
  // Windows enforces a locked range against reads and writes through other handles, so the place
  // of the byte matters. The offset splits into Offset 0xFFFFFFFE and OffsetHigh 0x7FFFFFFF.
  // Without LOCKFILE_FAIL_IMMEDIATELY the call would wait for the holder.
  if (::LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return true;
  return Failed();
}

}  // namespace filer::local
