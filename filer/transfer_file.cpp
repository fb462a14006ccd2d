#include "transfer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "exceptions.h"

namespace filer {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw EInOutError(what + " " + path + ": " + std::strerror(errno));
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

bool TransferFile::OpenForReading(const std::string& path) {
  Close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  buffer_.clear();
  buffer_pos_ = 0;
  return true;
}

bool TransferFile::CreateForReceiving(const std::string& path) {
  Close();
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    // The destination must be a file this user may replace, as an in-place write would.
    if (S_ISDIR(st.st_mode) || ::access(path.c_str(), W_OK) != 0) return false;
  }
  // A fresh name beside the destination, created exclusively with the usual permissions
  // (the process's umask applies, as for any new file).
  static std::mt19937 random{std::random_device{}()};
  int fd = -1;
  std::string temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = DirectoryOf(path) + "/." + BaseOf(path) + ".part-" + std::to_string(random() % 1000000);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  fd_ = fd;
  path_ = path;
  temp_path_ = temp;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  return true;
}

size_t TransferFile::Read(uint8_t* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    if (buffer_pos_ == buffer_.size()) {
      buffer_.resize(kBufferSize);
      ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n < 0 && errno == EINTR) {
        buffer_.clear();
        buffer_pos_ = 0;
        continue;
      }
      if (n < 0) Fail("Cannot read from", path_);
      buffer_.resize(static_cast<size_t>(n));
      buffer_pos_ = 0;
      if (n == 0) break;
    }
    const size_t take = std::min(size - done, buffer_.size() - buffer_pos_);
    std::memcpy(buffer + done, buffer_.data() + buffer_pos_, take);
    buffer_pos_ += take;
    done += take;
  }
  return done;
}

void TransferFile::Write(const uint8_t* data, size_t size) {
  if (buffer_.size() + size > kBufferSize) FlushBuffer();
  buffer_.insert(buffer_.end(), data, data + size);
}

void TransferFile::FlushBuffer() {
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      buffer_.clear();
      Fail("Cannot write to", path_);
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void TransferFile::Commit() {
  try {
    FlushBuffer();
  } catch (const EInOutError&) {
    Close();
    throw;
  }
  int fd = fd_;
  fd_ = -1;
  std::string temp = temp_path_;
  temp_path_.clear();
  bool ok = ::close(fd) == 0;
  if (ok) ok = ::rename(temp.c_str(), path_.c_str()) == 0;
  if (!ok) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    Fail("Cannot write", path_);
  }
}

void TransferFile::Close() {
  buffer_.clear();
  buffer_pos_ = 0;
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
}

}  // namespace filer
