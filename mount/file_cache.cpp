#include "file_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "exceptions.h"

namespace mount {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw filer::EInOutError(what + " " + path + ": " + std::strerror(errno));
}

std::string TemporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp) ? tmp : "/tmp";
}

}  // namespace

CachedFile::CachedFile(std::string remote_path, std::string local_path)
    : remote(std::move(remote_path)), local(std::move(local_path)) {}

CachedFile::~CachedFile() {
  if (fd_ >= 0) ::close(fd_);
  ::unlink(local.c_str());
}

void CachedFile::Reopen(bool truncate) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(local.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0600);
  if (fd_ < 0) Fail("Cannot open the cached copy", local);
}

int64_t CachedFile::Length() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) Fail("Cannot read the size of the cached copy", local);
  return st.st_size;
}

time_t CachedFile::ModifiedAt() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return st.st_mtime;
}

FileCache::FileCache() {
  std::string pattern = TemporaryDirectory() + "/parlane-mount-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) Fail("Cannot make the cache folder", pattern);
  folder_ = buffer.data();
}

FileCache::~FileCache() {
  files_.clear();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::shared_ptr<CachedFile> FileCache::Find(const std::string& remote) const {
  const auto it = files_.find(remote);
  return it == files_.end() ? nullptr : it->second;
}

std::shared_ptr<CachedFile> FileCache::Get(const std::string& remote) {
  std::shared_ptr<CachedFile>& file = files_[remote];
  if (!file) file = std::make_shared<CachedFile>(remote, folder_ + "/" + std::to_string(++next_));
  return file;
}

void FileCache::Forget(const std::string& remote) {
  const auto it = files_.find(remote);
  if (it == files_.end()) return;
  it->second->remote.clear();
  files_.erase(it);
}

void FileCache::Move(const std::string& from, const std::string& to) {
  const auto it = files_.find(from);
  if (it == files_.end()) return;
  std::shared_ptr<CachedFile> file = it->second;
  files_.erase(it);
  Forget(to);
  file->remote = to;
  files_[to] = std::move(file);
}

std::map<std::string, std::shared_ptr<CachedFile>> FileCache::Dirty() const {
  std::map<std::string, std::shared_ptr<CachedFile>> dirty;
  for (const auto& [remote, file] : files_) {
    if (file->dirty) dirty[remote] = file;
  }
  return dirty;
}

}  // namespace mount
