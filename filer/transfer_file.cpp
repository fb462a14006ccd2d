/*
 * Reads a local file for sending, or collects a received one in a temporary file until Commit puts
 * it in place. Both directions share one descriptor and one buffer, so an object handles a single
 * transfer at a time, and opening another closes the first. A receive runs CreateForReceiving,
 * Write for each block, then Commit; Close before Commit throws the temporary file away. Commit
 * either renames the temporary file over the target or copies it into the existing file, as the
 * planned target says.
 */
#include "transfer_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "exceptions.h"
#include "local_files.h"
#include "temporary_file.h"

namespace filer {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw EInOutError(what + " " + path + ": " + std::strerror(errno));
}

std::string BaseOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

bool TransferFile::OpenForReading(const std::string& path) {
  Close();
  int fd = local::OpenForReading(path);
  if (fd < 0) return false;
  local::FileInfo st;
  // Regular files only: a pipe or a device has no size to list and may never end.
  if (!local::Status(fd, &st) || !st.IsRegular()) {
    local::Close(fd);
    return false;
  }
  // Members are set only after the checks have passed, so a refused file leaves the object closed.
  fd_ = fd;
  path_ = path;
  read_size_ = st.size;
  buffer_.clear();
  buffer_pos_ = 0;
  return true;
}

bool TransferFile::CreateForReceiving(const std::string& path) {
  Close();
  std::optional<ReceiveTarget> target = PlanReceive(path);
  if (!target) return false;
  RemoveStaleTemporaryFiles(target->temp_dir);
  // A new file gets the usual permissions (the umask applies); a replacement is private
  // until it takes the earlier file's permissions.
  const uint32_t mode = target->exists ? 0600 : 0666;
  std::string temp;
  const int fd = CreateTemporaryFile(target->temp_dir, BaseOf(target->path), mode, &temp);
  if (fd < 0) return false;
  fd_ = fd;
  path_ = path;
  temp_path_ = temp;
  target_ = *target;
  written_ = 0;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  return true;
}

size_t TransferFile::Read(uint8_t* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    // Refills only once the buffer is used up. A read of 0 bytes is the end of the file, so a
    // count below size means that no more follows.
    if (buffer_pos_ == buffer_.size()) {
      buffer_.resize(kBufferSize);
      const long long n = local::ReadSome(fd_, buffer_.data(), buffer_.size());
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
  // Flushing first keeps the buffer within 64 KiB: 32 blocks of 2048 bytes fill it exactly, and
  // the 33rd sends them out. The last bytes stay here until Commit.
  if (buffer_.size() + size > kBufferSize) FlushBuffer();
  buffer_.insert(buffer_.end(), data, data + size);
  written_ += size;
}

void TransferFile::FlushBuffer() {
  size_t done = 0;
  while (done < buffer_.size()) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped.
    const long long n = local::WriteSome(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      buffer_.clear();
      Fail("Cannot write to", path_);
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void TransferFile::Commit() {
  try {
    // Must come first: the rename publishes the temporary file as it stands, and the rewrite reads
    // it back through the descriptor, not from the buffer.
    FlushBuffer();
    if (target_.in_place) {
      RewriteInPlace();
    } else {
      ReplaceByRename();
    }
  } catch (const EInOutError&) {
    Discard();
    throw;
  }
  local::Close(fd_);
  fd_ = -1;
  // After a rename the temporary name is gone already; only the in-place rewrite leaves a copy to
  // remove.
  if (target_.in_place) local::RemoveFile(temp_path_);
  temp_path_.clear();
}

void TransferFile::ReplaceByRename() {
  if (target_.exists) {
    // The owner is set before the mode because a change of owner can itself clear set-id bits. If
    // it fails, 04755 becomes 0755.
    uint32_t mode = target_.mode;
    // Without the earlier owner, set-id bits would hand this user's rights to others.
    if (!local::SetOwner(fd_, target_.uid, target_.gid)) mode &= ~uint32_t{06000};
    if (!local::SetMode(fd_, mode)) Fail("Cannot keep the permissions of", target_.path);
  }
  // Flushed before the rename, so that the final name does not come to stand for contents not yet
  // written out.
  if (!local::Flush(fd_)) Fail("Cannot write", path_);
  // Renamed while still open and locked, so that no other receive takes it for stale.
  if (!local::ReplaceFile(temp_path_, target_.path)) Fail("Cannot write", path_);
}

void TransferFile::RewriteInPlace() {
  const int out = local::OpenForRewriting(target_.path);
  if (out < 0) Fail("Cannot write", path_);
  // Closes the target on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { local::Close(fd); }
  } closer{out};
  local::FileInfo st;
  if (!local::Status(out, &st)) Fail("Cannot write", path_);
  // Device and inode identify the file that was planned for; another file now under the same path
  // is left alone.
  if (st.dev != target_.dev || st.ino != target_.ino) {
    errno = EBUSY;
    Fail("Cannot write (it was replaced meanwhile)", path_);
  }
  // Room first, so that a full disk stops the rewrite before the earlier contents change.
  const uint64_t old_size = st.size;
  if (written_ > old_size) {
    // Only the growth is reserved: 5000 bytes over an old 3000 ask for 2000 from offset 3000.
    // EOPNOTSUPP and EINVAL are tolerated, and the rewrite then goes ahead without a reservation.
    const int e = local::Reserve(out, old_size, written_ - old_size);
    if (e != 0 && e != EOPNOTSUPP && e != EINVAL) {
      errno = e;
      Fail("Cannot make room for", path_);
    }
  }
  buffer_.resize(kBufferSize);
  uint64_t at = 0;
  while (at < written_) {
    // 150000 received bytes are copied as 65536, 65536 and 18928.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBufferSize, written_ - at));
    const long long n = local::ReadAt(fd_, buffer_.data(), want, at);
    if (n <= 0) {
      // Reaching the end early sets no errno, so one is supplied for the message.
      if (n == 0) errno = EIO;
      Fail("Cannot read back the received copy of", path_);
    }
    size_t put = 0;
    while (put < static_cast<size_t>(n)) {
      const long long w =
          local::WriteAt(out, buffer_.data() + put, static_cast<size_t>(n) - put, at + put);
      if (w < 0) Fail("Cannot rewrite (it may now be incomplete)", path_);
      put += static_cast<size_t>(w);
    }
    at += static_cast<uint64_t>(n);
  }
  buffer_.clear();
  // Truncation drops the old tail when the new contents are shorter, as with 3000 bytes over 5000.
  if (!local::Truncate(out, written_) || !local::Flush(out))
    Fail("Cannot rewrite (it may now be incomplete)", path_);
}

// Also ends a read: temp_path_ is empty then, so the source file is only closed, not removed.
void TransferFile::Discard() {
  buffer_.clear();
  if (fd_ >= 0) local::Close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) local::RemoveFile(temp_path_);
  temp_path_.clear();
}

void TransferFile::Close() {
  buffer_.clear();
  buffer_pos_ = 0;
  // After Commit the descriptor is -1, so a later Close or the destructor leaves the received file
  // in place.
  if (fd_ < 0) return;
  Discard();
}

}  // namespace filer
