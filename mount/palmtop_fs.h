// The file system of a mount: one directory per palmtop drive at the top, each holding
// that drive's tree, and every operation of a Linux program carried out through the link.
// Paths are looked up without regard to case and turned into DOS paths with the names the
// palmtop lists; names to be created must be names DOS holds exactly (dos_name.h).
// Files move whole through the cache (file_cache.h); directory listings are kept briefly
// (listing_cache.h). The palmtop's replies to delete and make-directory requests carry
// no outcome, so every change is checked against a fresh listing.
//
// Each operation returns 0 (or a byte count) on success and a negative errno on failure,
// as FUSE wants: EIO for a failure of the link or of the cache, after which the next
// operation connects again. Failures that a program would not understand from the number
// alone are also told on standard error. Operations may come from several threads; they
// run one at a time.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "file_cache.h"
#include "listing_cache.h"
#include "serial_link.h"

namespace mount {

struct DirEntry {
  std::string name;
  struct stat st;
};

class PalmtopFs {
 public:
  // drives: the letters shown at the top, in order. Listings live for listing_lifetime.
  PalmtopFs(SerialLink& link, FileCache& cache, std::string drives,
            ListingCache::Clock::duration listing_lifetime);

  // The drives to show: C, and each other of A-F whose root lists an entry. Raises
  // LinkDown.
  static std::string ProbeDrives(SerialLink& link);

  // fh, where given, is the handle of an open file the operation concerns.
  int GetAttr(const std::string& path, struct stat* st, const uint64_t* fh);
  int ReadDir(const std::string& path, std::vector<DirEntry>* entries);
  int Open(const std::string& path, int flags, uint64_t* fh);
  int Create(const std::string& path, int flags, uint64_t* fh);
  int Read(uint64_t fh, char* buffer, size_t size, off_t offset);
  int Write(uint64_t fh, const char* data, size_t size, off_t offset);
  // A changed file is sent whole; a failure gives EIO and the copy stays to be sent again.
  int Flush(uint64_t fh);
  int Release(uint64_t fh);
  int Truncate(const std::string& path, off_t size, const uint64_t* fh);
  int Unlink(const std::string& path);
  int MakeDir(const std::string& path);
  int RemoveDir(const std::string& path);
  // Files only: copied to the new name through the cache, then the old name deleted.
  int Rename(const std::string& from, const std::string& to, unsigned flags);
  // Mode and owner cannot be changed; asking for what is shown already succeeds.
  int ChangeMode(const std::string& path, mode_t mode);
  int ChangeOwner(const std::string& path, uid_t uid, gid_t gid);
  // Only "now" can be set, by writing the file again (the palmtop dates what it writes).
  int SetTimes(const std::string& path, const struct timespec times[2], const uint64_t* fh);

  // At unmount: sends the copies not sent yet, says goodbye and closes the port. False
  // when any of that failed (told on standard error). Later calls repeat the first one's
  // answer.
  bool Shutdown();

 private:
  struct Node;
  struct Handle {
    std::shared_ptr<CachedFile> file;
    bool writable = false;
  };

  template <class Work>
  int Guard(const char* what, const std::string& path, Work&& work);

  Node Resolve(const std::string& path);
  // The directory that would hold path's last part (as a DOS directory path), and that part.
  std::pair<std::string, std::string> ResolveParent(const std::string& path);
  const Listing& List(const std::string& dir);
  bool FindIn(const std::string& dir, const std::string& name, filer::TFileObject* entry);
  std::string CheckedNewName(const std::string& name);

  uint64_t OpenEntry(const std::string& remote, const filer::TFileObject& entry, int flags);
  std::shared_ptr<CachedFile> CopyFor(const std::string& remote, const filer::TFileObject& entry);
  void Fetch(CachedFile& file);
  void Send(CachedFile& file);
  Handle& HandleOf(uint64_t fh);
  uint64_t AddHandle(std::shared_ptr<CachedFile> file, bool writable);
  struct stat FileStat(const CachedFile& file, struct stat listed) const;

  std::mutex mutex_;
  SerialLink& link_;
  FileCache& cache_;
  ListingCache listings_;
  const std::string drives_;
  const uid_t uid_;
  const gid_t gid_;
  const time_t mounted_at_;
  std::map<uint64_t, Handle> handles_;
  uint64_t next_handle_ = 0;
  bool shut_down_ = false;
  bool shutdown_ok_ = true;
};

}  // namespace mount
