// The mount's private folder of whole-file copies. The link moves whole files only, so a
// palmtop file is fetched once into a copy here; reads and writes then work on the copy,
// and a changed copy is sent back whole. A copy stays while the palmtop lists its file
// with the size and date it was fetched or sent with. The folder (mode 0700, in the
// temporary directory) goes when the cache does.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace mount {

// One copy of a palmtop file.
class CachedFile {
 public:
  CachedFile(std::string remote, std::string local);
  ~CachedFile();  // closes and removes the copy
  CachedFile(const CachedFile&) = delete;
  CachedFile& operator=(const CachedFile&) = delete;

  // The palmtop path the copy stands for; empty once the file was deleted or replaced on
  // the palmtop while still open (the copy then lives on for its open handles only).
  std::string remote;
  // The copy's path; its descriptor is open for reading and writing while present.
  const std::string local;
  // The copy holds the file's bytes (fetched, or written through the mount).
  bool present = false;
  // The copy holds bytes the palmtop does not have yet.
  bool dirty = false;
  // Open handles on the copy.
  int opens = 0;
  // The listing the copy matches: the file's packed date and time and its size.
  uint32_t date_time = 0;
  int64_t size = 0;

  int fd() const { return fd_; }
  // Opens the copy's path afresh (after a receive replaced the file there); with truncate
  // it is emptied first. Raises filer::EInOutError.
  void Reopen(bool truncate);
  // The copy's length in bytes. Raises filer::EInOutError.
  int64_t Length() const;
  // The copy's modification time.
  time_t ModifiedAt() const;

 private:
  int fd_ = -1;
};

class FileCache {
 public:
  // Makes the private folder. Raises filer::EInOutError.
  FileCache();
  // Removes the folder and everything in it.
  ~FileCache();
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;

  const std::string& folder() const { return folder_; }

  // The copy of remote (a DOS path as the palmtop lists it), or nullptr.
  std::shared_ptr<CachedFile> Find(const std::string& remote) const;
  // The copy of remote, made (empty, not present) when there is none.
  std::shared_ptr<CachedFile> Get(const std::string& remote);
  // Lets go of remote's copy: it goes once no handle holds it, and it is no longer
  // sent anywhere.
  void Forget(const std::string& remote);
  // The copy of from now stands for to; a copy to had lets go.
  void Move(const std::string& from, const std::string& to);
  // Every copy that holds bytes the palmtop does not have yet.
  std::map<std::string, std::shared_ptr<CachedFile>> Dirty() const;

 private:
  std::string folder_;
  uint64_t next_ = 0;
  std::map<std::string, std::shared_ptr<CachedFile>> files_;
};

}  // namespace mount
