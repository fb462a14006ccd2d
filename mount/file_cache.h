// The mount's folder of whole-file copies. The link moves whole files only, so a palmtop
// file is fetched once into a copy here; reads and writes then work on the copy, and a
// changed copy is sent back whole. A clean copy stays while the palmtop lists its file
// with the size and date it was fetched or sent with, and while the copies together stay
// under the cache's size (the copies used longest ago go first).
//
// The folder is the device's state folder (state_folder.h), so that an edit the palmtop
// has not received yet outlives the mount: a copy that holds such bytes is marked
// pending (a small file beside it names its palmtop path), and the next mount of the
// device finds it and sends it, also after the mount was killed mid-send. Clean copies
// go at unmount, and at the next mount when the last one was killed. One mount at a time
// serves a device's folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mount {

// One copy of a palmtop file.
class CachedFile {
 public:
  CachedFile(std::string remote, std::string local);
  ~CachedFile();  // closes the copy and removes it unless it is pending
  CachedFile(const CachedFile&) = delete;
  CachedFile& operator=(const CachedFile&) = delete;

  // The palmtop path the copy stands for; empty once the file was deleted or replaced on
  // the palmtop while still open (the copy then lives on for its open handles only).
  std::string remote;
  // The name a program gave the file, when it was made through the mount (kept in the
  // overlay once the palmtop holds the file); empty otherwise.
  std::string name;
  // The copy's path; its descriptor is open for reading and writing while present.
  const std::string local;
  // The copy holds the file's bytes (fetched, or written through the mount).
  bool present = false;
  // The copy holds bytes the palmtop does not have yet.
  bool dirty = false;
  // Made through the mount and not on the palmtop yet.
  bool created = false;
  // A write into the copy failed (a full disk): its bytes are not the program's, and it is
  // never sent; the palmtop keeps its file as it was.
  bool broken = false;
  // Open handles on the copy.
  int opens = 0;
  // A transfer of the file is under way: its bytes wait until it ends.
  bool busy = false;
  // A fetch of the file is under way (busy too): its blocks arrive in the copy from its
  // start, readable bytes of them so far, and a read within them is answered meanwhile.
  bool fetching = false;
  int64_t readable = 0;
  // Operations waiting for bytes of the running fetch. With none, the fetch stops between
  // blocks once no handle of the file is open or the last wait for it was interrupted.
  int waiting = 0;
  bool unwanted = false;
  // Fetches begun so far, and the last of them that failed with the errno its waits give.
  uint64_t fetches = 0;
  uint64_t failed_fetch = 0;
  int fetch_error = 0;
  // The listing the copy matches: the file's packed date and time and its size.
  uint32_t date_time = 0;
  int64_t size = 0;
  // The palmtop's entry the pending edit was made on; nothing for a file made through the
  // mount. A pending copy is sent at a later mount only onto that entry (or none).
  std::optional<std::pair<int64_t, uint32_t>> base;
  // The copy was made (fetched or sent) while the palmtop could still write its file within
  // the same two-second DOS date step: a listing cannot tell such a change, so the copy is
  // read again at its next open.
  bool unsettled = false;
  // The modification time set on the file since its last write, kept in the overlay
  // when the file is sent.
  std::optional<timespec> mtime;
  // When the copy was last used (a counter of the cache).
  uint64_t used = 0;
  // Sent whole (sent_length bytes) and not yet seen in a listing: the pending marker stays
  // until a listing shows the palmtop holds it.
  bool unchecked = false;
  int64_t sent_length = 0;
  // Taken from an earlier mount whose send of it had begun (at that moment, seconds since
  // 1970): the palmtop may hold part of it, which the next send may replace.
  std::optional<int64_t> sending_since;

  int fd() const { return fd_; }
  // Opens the copy's path afresh (after a receive replaced the file there); with truncate
  // it is emptied first. Raises filer::EInOutError.
  void Reopen(bool truncate);
  // Writes count bytes at offset into the copy. Raises filer::EInOutError.
  void WriteAt(const uint8_t* data, size_t count, int64_t offset);
  // Drops the copy's bytes (closes and empties it); it is fetched again when needed.
  void Evict();
  // The copy's length in bytes. Raises filer::EInOutError.
  int64_t Length() const;
  // The copy's modification time.
  timespec ModifiedAt() const;

  // The marker beside the copy that names it pending; pending() tells whether it exists.
  std::string marker() const { return local + ".pending"; }
  bool pending() const { return pending_; }

 private:
  friend class FileCache;
  int fd_ = -1;
  bool pending_ = false;
};

// A pending copy as the state folder lists it.
struct PendingFile {
  std::string device;  // the device's folder name
  std::string remote;  // the palmtop path it is to be sent to
  std::string name;    // the name a program gave it, or empty
  std::string copy;    // the copy's path
  int64_t bytes = 0;
};

class FileCache {
 public:
  // The copies in device_folder (made 0700 when missing); cache_size is the bytes of
  // clean copies kept. Takes the pending copies a previous mount left and removes its
  // other files. Raises filer::EInOutError, also when another mount serves the folder.
  explicit FileCache(std::string device_folder, int64_t cache_size = kDefaultSize);
  // Closes every copy: clean ones go, pending ones stay for the next mount.
  ~FileCache();
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;

  static constexpr int64_t kDefaultSize = 256LL << 20;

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
  // Takes remote's copy out of the cache, leaving it pending in the folder (for the
  // user, and the next mount) rather than shown or sent by this one.
  void SetAside(const std::string& remote);
  // Every copy that holds bytes the palmtop does not have yet.
  std::map<std::string, std::shared_ptr<CachedFile>> Dirty() const;
  // The copies of the files in directory dir.
  std::vector<std::shared_ptr<CachedFile>> FilesIn(const std::string& dir) const;
  // The copies made through the mount and not yet on the palmtop, in directory dir.
  std::vector<std::shared_ptr<CachedFile>> CreatedIn(const std::string& dir) const;
  // The directories holding files sent and not yet checked by a listing.
  std::vector<std::string> UncheckedDirectories() const;

  // Marks file as used now.
  void Touch(CachedFile& file) { file.used = ++clock_; }
  // Writes (or rewrites) file's pending marker, so that its bytes outlive the mount; with
  // sending, it also says a send has begun, whose part-file on the palmtop the next mount
  // may replace. With sending, and for every rewrite of a marker, the copy and the marker
  // are written out to the disk first (their folder too), so that an edit acknowledged at
  // a close or an fsync outlives a power cut. Raises filer::EInOutError.
  void MarkPending(CachedFile& file, bool sending);
  // Removes file's pending marker once the palmtop holds its bytes.
  void ClearPending(CachedFile& file);
  // Drops the bytes of the clean copies nobody holds open, those used longest ago first,
  // until the present copies together hold at most the cache's size.
  void Evict();

  // Every pending copy under the state folder, of every device.
  static std::vector<PendingFile> ListPending(const std::string& state_folder);

 private:
  std::string folder_;
  int64_t cache_size_;
  int lock_fd_ = -1;
  uint64_t next_ = 0;
  uint64_t clock_ = 0;
  std::map<std::string, std::shared_ptr<CachedFile>> files_;
};

}  // namespace mount
