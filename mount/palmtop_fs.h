// The file system of a mount: one directory per palmtop drive at the top, each holding
// that drive's tree, and every operation of a Linux program carried out through the link.
//
// Names. The palmtop holds 8.3 names; the mount shows them in lower case (or as the
// palmtop lists them, with upper-case names), and a file or directory made or renamed
// through the mount under the name the program gave it, kept in the device's overlay
// (overlay.h) with the time set on it. A new name that DOS cannot hold as it stands gets
// the 8.3 name a `put` would choose for it. Lookups ignore case and keep the spelling
// given: every spelling of one palmtop entry is one inode, stable while mounted.
//
// Files move whole through the cache (file_cache.h). A fetch runs on a thread of its own
// and writes each block into the copy as it arrives, so that a read of bytes already in
// is answered at once while the rest moves; a read beyond them waits for them. The fetch
// goes on while a handle of the file is open, or an operation waits for it, and stops
// between blocks once neither is so or the last wait for it was interrupted; a copy is
// whole only once its fetch ended at the listed size. A file made through the mount is
// sent once, at its last close or an fsync. An fsync checks the send at once by a search of
// the file's name; a close leaves the check for when the link is idle, so that a copy of
// many files is checked by one listing of their directory, as the core's runner checks
// it (a few files in a large directory by a search of each name). Until then the edit
// stays pending; a file the check does not find whole is sent again.
// Directory listings are kept for a while (listing_cache.h). The palmtop's replies to
// delete and make-directory requests carry no outcome, so every change is checked
// against a fresh listing. An edit that cannot be sent stays pending in the state folder
// and is sent when the link is back, at unmount, or at the next mount of the device.
//
// Each operation returns 0 (or a byte count) on success and a negative errno on failure,
// as FUSE wants: EIO for a failure of the link or of the cache, after which the next
// operation connects again. Failures that a program would not understand from the number
// alone are also told on standard error. Operations may come from several threads: one
// request at a time goes out on the line, but an operation that can be answered from
// the listings and copies at hand does not wait for a transfer of another file, and a
// transfer stops between blocks when its request is interrupted (a fetch: when nobody
// waits for it any more).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "file_cache.h"
#include "listing_cache.h"
#include "overlay.h"
#include "serial_link.h"

namespace mount {

struct DirEntry {
  std::string name;
  struct stat st;
};

struct FsSettings {
  std::string drives = "C";  // the letters shown at the top, in order
  // A listing lives this long, and longer the more it cost (listing_cache.h).
  ListingCache::Clock::duration listing_lifetime = std::chrono::seconds(3);
  // Names without a kept spelling as the palmtop lists them (upper case), not lower case.
  bool upper_names = false;
};

class PalmtopFs {
 public:
  PalmtopFs(SerialLink& link, FileCache& cache, Overlay& overlay, FsSettings settings);

  // The drives to show: C, and each other of A-F whose root lists an entry. Raises
  // LinkDown.
  static std::string ProbeDrives(SerialLink& link);

  // Polled between the blocks of a send, and while an operation waits for a fetch: true
  // stops the send, or ends the wait (the operation gives EINTR) and lets the fetch stop
  // at its next block unless another operation wants it. FUSE's interrupt of the calling
  // request, in the program.
  void SetInterruptPoll(std::function<bool()> poll) { interrupted_ = std::move(poll); }

  // Sends the edits an earlier mount of the device left pending. One whose palmtop file
  // changed since the edit began is not sent and stays pending (told on standard error).
  // False when any could not be sent.
  bool SendPending();

  // Checks the files sent and not yet checked: by one listing of their directory, or by a
  // search of each name where that costs fewer exchanges.
  void CheckSent();
  // Runs CheckSent on a thread of its own whenever the link has been idle for a second,
  // until Shutdown.
  void StartIdleChecks();
  ~PalmtopFs();

  // fh, where given, is the handle of an open file the operation concerns.
  int GetAttr(const std::string& path, struct stat* st, const uint64_t* fh);
  int ReadDir(const std::string& path, std::vector<DirEntry>* entries);
  int Open(const std::string& path, int flags, uint64_t* fh);
  int Create(const std::string& path, int flags, uint64_t* fh);
  int Read(uint64_t fh, char* buffer, size_t size, off_t offset);
  int Write(uint64_t fh, const char* data, size_t size, off_t offset);
  // At the close of the last handle of a changed file, it is sent whole; a failure gives
  // EIO and the copy stays pending, to be sent again.
  int Flush(uint64_t fh);
  // Sends a changed file now.
  int Fsync(uint64_t fh);
  int Release(uint64_t fh);
  int Truncate(const std::string& path, off_t size, const uint64_t* fh);
  int Unlink(const std::string& path);
  int MakeDir(const std::string& path);
  int RemoveDir(const std::string& path);
  // Files only (a directory gives EXDEV, so that mv copies it): copied to the new name
  // through the cache, then the old name deleted.
  int Rename(const std::string& from, const std::string& to, unsigned flags);
  // Owner and the read-only state cannot be changed (EPERM); other mode bits are taken
  // and not kept, as the palmtop has none.
  int ChangeMode(const std::string& path, mode_t mode);
  int ChangeOwner(const std::string& path, uid_t uid, gid_t gid);
  // The modification time is kept in the overlay; the access time is not kept.
  int SetTimes(const std::string& path, const struct timespec times[2], const uint64_t* fh);

  // At unmount: sends the copies not sent yet, names each one that could not be sent
  // (it stays pending), says goodbye and closes the port. False when any of that failed
  // (told on standard error). Later calls repeat the first one's answer.
  bool Shutdown();

 private:
  struct Node;
  struct Handle {
    std::shared_ptr<CachedFile> file;
    bool writable = false;
  };

  template <class Work>
  int Guard(const char* what, const std::string& path, Work&& work);
  // Runs work on the link with this operation's lock let go meanwhile.
  template <class Work>
  auto OnLink(Work&& work) -> decltype(work(std::declval<filer::TFiler&>()));

  Node Resolve(const std::string& path);
  // The directory that would hold path's last part (as a DOS directory path), and that part.
  std::pair<std::string, std::string> ResolveParent(const std::string& path);
  std::shared_ptr<const Listing> List(const std::string& dir);
  bool Lookup(const std::string& dir, const std::string& name, Node* found);
  bool FindIn(const std::string& dir, const std::string& dos_name, filer::TFileObject* entry);
  // The palmtop's entry of remote alone, by a search for that name; false when none.
  bool ListOne(const std::string& remote, filer::TFileObject* entry);
  // Puts entry (or, without one, no entry) for dos_name into dir's kept listing.
  void UpdateListing(const std::string& dir, const std::string& dos_name,
                     const filer::TFileObject* entry);
  std::string ShownName(const std::string& dir, const filer::TFileListEntry& entry) const;
  std::string NewDosName(const std::string& dir, const std::string& name, bool is_directory);
  ino_t InodeOf(const std::string& dos_path);

  class BusyHold;
  struct Fetcher {
    std::thread thread;
    bool done = false;
  };
  static constexpr int64_t kWholeFile = INT64_MAX;

  uint64_t OpenEntry(const Node& node, int flags);
  std::shared_ptr<CachedFile> CopyFor(const std::string& remote, const filer::TFileObject& entry);
  void WaitIdle(CachedFile& file);
  void MakeDirty(CachedFile& file);
  // Waits until the copy holds the file's bytes before end (kWholeFile: all of them, the
  // copy present), fetching the file when no fetch runs. A failed fetch gives its error,
  // an interrupted wait EINTR.
  void Fetch(const std::shared_ptr<CachedFile>& file, int64_t end = kWholeFile);
  // Begins the fetch of file as the palmtop lists it (entry) on a thread of its own.
  void StartFetch(const std::shared_ptr<CachedFile>& file, const filer::TFileObject& entry);
  void RunFetch(CachedFile& file, const filer::TFileObject& entry, std::unique_ptr<BusyHold>& hold);
  // Stops the fetches between blocks and waits for their ends.
  void StopFetches(std::unique_lock<std::mutex>& lock);
  // Sends file whole; with check_now, checks it at once by a search of its name.
  void Send(CachedFile& file, bool check_now);
  // The palmtop lists file's send as entry (nullptr: not at all): taken, or sent again.
  void Checked(CachedFile& file, const filer::TFileObject* entry);
  void CheckSentLocked();
  // After a failure that may be the link's: the edits not sent yet are tried again once
  // the link works.
  void NoteFailure();
  void StopIdleChecks();
  void KeepInOverlay(const CachedFile& file);
  void RetryUnsent();
  Handle& HandleOf(uint64_t fh);
  uint64_t AddHandle(std::shared_ptr<CachedFile> file, bool writable);
  struct stat FileStat(const CachedFile& file, struct stat listed) const;
  struct stat NodeStat(const Node& node);

  std::mutex mutex_;
  std::condition_variable idle_;  // a copy's transfer or a listing ended
  SerialLink& link_;
  FileCache& cache_;
  Overlay& overlay_;
  ListingCache listings_;
  const FsSettings settings_;
  const uid_t uid_;
  const gid_t gid_;
  const time_t mounted_at_;
  std::function<bool()> interrupted_;
  std::map<uint64_t, Handle> handles_;
  uint64_t next_handle_ = 0;
  std::map<std::string, ino_t> inodes_;
  ino_t next_inode_ = 1;
  std::map<std::string, int> listing_now_;  // directories being listed
  std::list<Fetcher> fetchers_;             // joined once done
  bool fetches_stopped_ = false;            // at unmount: no fetch goes on or begins
  // A send failed on the link: the copies not sent are tried again once the link works.
  bool retry_due_ = false;
  uint64_t successes_at_failure_ = 0;
  // When the link was last let go by an operation.
  std::chrono::steady_clock::time_point link_used_ = std::chrono::steady_clock::now();
  std::thread checker_;
  std::condition_variable checker_wake_;
  bool checker_stop_ = false;
  bool shut_down_ = false;
  bool shutdown_ok_ = true;
};

}  // namespace mount
