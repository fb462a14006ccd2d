#include "palmtop_fs.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dos_date.h"
#include "dos_name_map.h"
#include "entry_stat.h"
#include "local_name.h"
#include "remote_path.h"
#include "search_check.h"

namespace mount {
namespace {

// An operation's failure with its errno; a message, when there is one, goes to standard
// error as well.
struct FsError {
  int code;
  std::string message;
};

void Tell(const char* what, const std::string& path, const std::string& message) {
  std::fprintf(stderr, "parlane-mount: %s %s: %s\n", what, filer::Printable(path).c_str(),
               filer::Printable(message).c_str());
}

// The lock of the operation running on this thread, let go while it waits for the link.
thread_local std::unique_lock<std::mutex>* t_lock = nullptr;

struct LockScope {
  explicit LockScope(std::unique_lock<std::mutex>* lock) : saved(t_lock) { t_lock = lock; }
  ~LockScope() { t_lock = saved; }
  std::unique_lock<std::mutex>* saved;
};

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < path.size()) {
    const size_t slash = path.find('/', at);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

int64_t ListedSize(const filer::TFileObject& entry) { return static_cast<uint32_t>(entry.Size()); }

bool Matches(const CachedFile& file, const filer::TFileObject& entry) {
  return file.date_time == entry.DateTime && file.size == ListedSize(entry);
}

timespec Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// The modification time utimensat asks for: nothing for UTIME_OMIT.
std::optional<timespec> AskedTime(const struct timespec* times) {
  if (times == nullptr || times[1].tv_nsec == UTIME_NOW) return Now();
  if (times[1].tv_nsec == UTIME_OMIT) return std::nullopt;
  return times[1];
}

// An entry for a file made through the mount that the palmtop does not hold yet.
filer::TFileObject CreatedEntry(const CachedFile& file) {
  filer::TFileObject entry;
  entry.Attr = 0x20;
  entry.DateTime = filer::UnixToDosDateTime(file.ModifiedAt().tv_sec);
  entry.SizeField = static_cast<uint32_t>(file.present ? file.Length() : 0);
  return entry;
}

// The copy was sent while the palmtop could still write its file again within the same
// two-second date step (the step's end, and two seconds for the clocks to differ).
bool WithinDateStep(uint32_t date_time) {
  return std::time(nullptr) < DosToUnixTime(date_time) + 4;
}

}  // namespace

struct PalmtopFs::Node {
  enum Kind { kTop, kDrive, kEntry } kind = kTop;
  std::string dos;     // "C:\" for a drive, "C:\DATA\MEMO.TXT" for an entry
  std::string parent;  // an entry's directory, "C:\DATA\"
  filer::TFileObject entry;
  std::shared_ptr<CachedFile> created;  // a file made here and not on the palmtop yet

  bool IsDirectory() const { return kind != kEntry || mount::IsDirectory(entry); }
  // The DOS directory path of a directory node, ending in a backslash.
  std::string DirectoryPath() const { return kind == kDrive ? dos : dos + '\\'; }
};

// Holds a file busy while a transfer of it runs: other work on its bytes waits (WaitIdle)
// until the hold ends, which its owner lets happen only once the transfer's outcome is in
// the copy (present, sent), so that no operation finds the file idle and not yet whole.
class PalmtopFs::BusyHold {
 public:
  BusyHold(PalmtopFs& fs, CachedFile& file) : fs_(fs), file_(file) { file_.busy = true; }
  ~BusyHold() {
    file_.busy = false;
    fs_.idle_.notify_all();
  }
  BusyHold(const BusyHold&) = delete;
  BusyHold& operator=(const BusyHold&) = delete;

  // Runs transfer(filer) on the link with the operation's lock let go; stop, polled
  // between blocks, ends the transfer there (kAborted).
  template <class Transfer>
  filer::OperationResult Run(std::function<bool()> stop, Transfer&& transfer) {
    return fs_.OnLink([&](filer::TFiler& filer) {
      filer.OnCheckAbort = std::move(stop);
      struct Reset {
        filer::TFiler& filer;
        ~Reset() { filer.OnCheckAbort = nullptr; }
      } reset{filer};
      return transfer(filer);
    });
  }

 private:
  PalmtopFs& fs_;
  CachedFile& file_;
};

PalmtopFs::PalmtopFs(SerialLink& link, FileCache& cache, Overlay& overlay, FsSettings settings)
    : link_(link),
      cache_(cache),
      overlay_(overlay),
      listings_(settings.listing_lifetime),
      settings_(std::move(settings)),
      uid_(::getuid()),
      gid_(::getgid()),
      mounted_at_(std::time(nullptr)) {}

std::string PalmtopFs::ProbeDrives(SerialLink& link) {
  std::string drives;
  for (char letter = 'A'; letter <= 'F'; ++letter) {
    if (letter != 'C') {
      filer::TFileList found;
      try {
        link.Run([&](filer::TFiler& filer) {
          filer.ReadDirectory(std::string(1, letter) + ":\\*.*", found);
        });
      } catch (const filer::ESearchFailed&) {
        continue;  // a drive the palmtop does not serve
      }
      if (found.empty()) continue;
    }
    drives += letter;
  }
  return drives;
}

template <class Work>
int PalmtopFs::Guard(const char* what, const std::string& path, Work&& work) {
  std::unique_lock<std::mutex> lock(mutex_);
  LockScope scope(&lock);
  int result;
  try {
    result = work();
  } catch (const FsError& e) {
    if (!e.message.empty()) Tell(what, path, e.message);
    result = -e.code;
  } catch (const std::exception& e) {
    // The link (LinkDown), the cache's local files (EInOutError), or anything else.
    Tell(what, path, e.what());
    result = -EIO;
    NoteFailure();
  }
  try {
    overlay_.Save(false);
  } catch (const std::exception& e) {
    Tell("keep the names and times of", "the overlay", e.what());
  }
  if (retry_due_ && link_.Successes() != successes_at_failure_) RetryUnsent();
  return result;
}

void PalmtopFs::NoteFailure() {
  if (!cache_.Dirty().empty()) {
    retry_due_ = true;
    successes_at_failure_ = link_.Successes();
  }
}

template <class Work>
auto PalmtopFs::OnLink(Work&& work) -> decltype(work(std::declval<filer::TFiler&>())) {
  struct Relock {
    PalmtopFs& fs;
    ~Relock() {
      if (t_lock) t_lock->lock();
      fs.link_used_ = std::chrono::steady_clock::now();
    }
  } relock{*this};
  if (t_lock) t_lock->unlock();
  return link_.Run(std::forward<Work>(work));
}

// ---- Looking paths up ----

std::shared_ptr<const Listing> PalmtopFs::List(const std::string& dir) {
  for (;;) {
    if (auto kept = listings_.Find(dir, ListingCache::Clock::now(), link_.BusyTime())) return kept;
    if (!listing_now_.count(dir)) break;
    idle_.wait(*t_lock);  // another operation lists it: its listing serves this one too
  }
  ++listing_now_[dir];
  struct Done {
    PalmtopFs& fs;
    const std::string& dir;
    ~Done() {
      fs.listing_now_.erase(dir);
      fs.idle_.notify_all();
    }
  } done{*this, dir};
  filer::TFileList found;
  const auto started = ListingCache::Clock::now();
  OnLink([&](filer::TFiler& filer) { filer.ReadDirectory(dir + "*.*", found); });
  ListingCache::Reading reading;
  reading.ended = ListingCache::Clock::now();
  reading.cost = reading.ended - started;
  reading.busy = link_.BusyTime();
  Listing listing;
  for (filer::TFileListEntry& entry : found) {
    if (entry.Name == "." || entry.Name == "..") continue;
    if (entry.Object.Attributes().Contains(filer::TFileAttr::ftVolumeID)) continue;
    // Names from the palmtop are outside input: one that cannot be a name here is left
    // out, and so is a second entry of the same name.
    std::optional<std::string> unusable = filer::UnsafeLocalNameReason(entry.Name);
    for (const auto& shown : listing.entries) {
      if (!unusable && filer::SameDosName(shown.Name, entry.Name, link_.CodePage()))
        unusable = "listed twice";
    }
    if (unusable) {
      Tell("leaving out an entry of", dir,
           "\"" + filer::Printable(entry.Name) + "\": " + *unusable);
      ++listing.not_shown;
      continue;
    }
    listing.entries.push_back(std::move(entry));
  }
  std::shared_ptr<const Listing> kept = listings_.Store(dir, std::move(listing), reading);
  // A fresh listing checks every file sent into the directory and not checked yet.
  for (const auto& file : cache_.FilesIn(dir)) {
    if (!file->unchecked || file->busy) continue;
    const filer::TFileListEntry* match = nullptr;
    for (const auto& entry : kept->entries) {
      if (filer::SameDosName(entry.Name, filer::RemoteBaseName(file->remote), link_.CodePage()))
        match = &entry;
    }
    Checked(*file, match ? &match->Object : nullptr);
  }
  return kept;
}

std::string PalmtopFs::ShownName(const std::string& dir, const filer::TFileListEntry& entry) const {
  const OverlayRecord* record = overlay_.Find(dir + entry.Name, entry.Object);
  if (record && !record->name.empty()) return record->name;
  // Sent here and not checked yet: its overlay record is written at the check.
  if (const auto file = cache_.Find(dir + entry.Name);
      file && file->unchecked && !file->name.empty())
    return file->name;
  return settings_.upper_names ? entry.Name : link_.CodePage().Lower(entry.Name);
}

bool PalmtopFs::Lookup(const std::string& dir, const std::string& name, Node* found) {
  const std::shared_ptr<const Listing> listing = List(dir);
  const filer::TFileListEntry* hit = nullptr;
  // A kept name first, then the palmtop's own 8.3 name; both without regard to case.
  for (const auto& entry : listing->entries) {
    if (filer::SameDosName(ShownName(dir, entry), name, link_.CodePage())) {
      hit = &entry;
      break;
    }
  }
  if (!hit) {
    for (const auto& entry : listing->entries) {
      if (filer::SameDosName(entry.Name, name, link_.CodePage())) {
        hit = &entry;
        break;
      }
    }
  }
  found->kind = Node::kEntry;
  found->parent = dir;
  found->created.reset();
  if (hit) {
    found->dos = dir + hit->Name;
    found->entry = hit->Object;
    return true;
  }
  for (const auto& file : cache_.CreatedIn(dir)) {
    if (filer::SameDosName(file->name, name, link_.CodePage()) ||
        filer::SameDosName(filer::RemoteBaseName(file->remote), name, link_.CodePage())) {
      found->dos = file->remote;
      found->entry = CreatedEntry(*file);
      found->created = file;
      return true;
    }
  }
  return false;
}

bool PalmtopFs::FindIn(const std::string& dir, const std::string& dos_name,
                       filer::TFileObject* entry) {
  for (const auto& listed : List(dir)->entries) {
    if (filer::SameDosName(listed.Name, dos_name, link_.CodePage())) {
      if (entry) *entry = listed.Object;
      return true;
    }
  }
  return false;
}

bool PalmtopFs::ListOne(const std::string& remote, filer::TFileObject* entry) {
  filer::TFileList found;
  const std::string name = filer::RemoteBaseName(remote);
  // A search of one name without wildcards finds that entry alone: it stops once the entry
  // is in, without asking for the end of the search.
  OnLink([&](filer::TFiler& filer) {
    filer.ReadDirectory(remote, found, [&](size_t) {
      return !filer::SameDosName(found.back().Name, name, filer.CodePage);
    });
  });
  for (const auto& listed : found) {
    if (filer::SameDosName(listed.Name, name, link_.CodePage())) {
      *entry = listed.Object;
      return true;
    }
  }
  return false;
}

void PalmtopFs::UpdateListing(const std::string& dir, const std::string& dos_name,
                              const filer::TFileObject* entry) {
  const auto kept = listings_.Find(dir, ListingCache::Clock::now(), link_.BusyTime());
  if (!kept) return;
  Listing listing = *kept;
  bool placed = false;
  for (auto it = listing.entries.begin(); it != listing.entries.end();) {
    if (!filer::SameDosName(it->Name, dos_name, link_.CodePage())) {
      ++it;
      continue;
    }
    if (entry && !placed) {
      it->Object = *entry;
      placed = true;
      ++it;
    } else {
      it = listing.entries.erase(it);
    }
  }
  if (entry && !placed) listing.entries.push_back({dos_name, *entry});
  listings_.Update(dir, std::move(listing));
}

PalmtopFs::Node PalmtopFs::Resolve(const std::string& path) {
  const std::vector<std::string> parts = SplitPath(path);
  Node node;
  if (parts.empty()) return node;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[0][0])));
  if (parts[0].size() != 1 || settings_.drives.find(letter) == std::string::npos)
    throw FsError{ENOENT, {}};
  node.kind = Node::kDrive;
  node.dos = std::string(1, letter) + ":\\";
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!node.IsDirectory()) throw FsError{ENOTDIR, {}};
    Node next;
    if (!Lookup(node.DirectoryPath(), parts[i], &next)) throw FsError{ENOENT, {}};
    node = std::move(next);
  }
  return node;
}

std::pair<std::string, std::string> PalmtopFs::ResolveParent(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string name = path.substr(slash + 1);
  const Node parent = Resolve(path.substr(0, slash));
  // New names at the top would be new drives.
  if (parent.kind == Node::kTop) throw FsError{EPERM, {}};
  if (!parent.IsDirectory()) throw FsError{ENOTDIR, {}};
  return {parent.DirectoryPath(), name};
}

std::string PalmtopFs::NewDosName(const std::string& dir, const std::string& name,
                                  bool is_directory) {
  std::vector<filer::DosNameMap::Existing> existing;
  for (const auto& entry : List(dir)->entries)
    existing.push_back({entry.Name, IsDirectory(entry.Object)});
  for (const auto& file : cache_.CreatedIn(dir))
    existing.push_back({filer::RemoteBaseName(file->remote), false});
  // Each long name the mount shows is a file of its own: another's DOS name is taken.
  const std::string dos_name = filer::DosNameMap(existing, link_.CodePage(),
                                                 filer::DosNameMap::ExistingEntries::kTakenByOthers)
                                   .Assign(name, is_directory);
  if (dos_name.empty())
    throw FsError{ENOSPC, "no free 8.3 name is left in " + dir + " for \"" + name + "\""};
  return dos_name;
}

ino_t PalmtopFs::InodeOf(const std::string& dos_path) {
  ino_t& ino = inodes_[Upper(dos_path)];
  if (ino == 0) ino = ++next_inode_;
  return ino;
}

// ---- Whole files ----

std::shared_ptr<CachedFile> PalmtopFs::CopyFor(const std::string& remote,
                                               const filer::TFileObject& entry) {
  std::shared_ptr<CachedFile> file = cache_.Get(remote);
  // A copy nobody holds open is good while the palmtop lists its file unchanged, and,
  // after the mount's own send, once the date step of the send has passed.
  if (file->present && file->opens == 0 && !file->dirty && !file->busy &&
      (!Matches(*file, entry) || file->unsettled))
    file->Evict();
  if (!file->present && !file->dirty) {
    file->size = ListedSize(entry);
    file->date_time = entry.DateTime;
  }
  if (file->name.empty()) {
    if (const OverlayRecord* record = overlay_.Find(remote, entry)) file->name = record->name;
  }
  return file;
}

void PalmtopFs::WaitIdle(CachedFile& file) {
  while (file.busy) idle_.wait(*t_lock);
}

void PalmtopFs::MakeDirty(CachedFile& file) {
  if (!file.dirty && !file.created) file.base = std::make_pair(file.size, file.date_time);
  file.dirty = true;
  file.mtime.reset();  // a write dates the file anew
  if (!file.pending()) cache_.MarkPending(file, false);
}

void PalmtopFs::Fetch(const std::shared_ptr<CachedFile>& file, int64_t end) {
  for (;;) {
    if (file->fetching) {
      if (end <= file->readable) return;
      const uint64_t awaited = file->fetches;
      ++file->waiting;
      file->unwanted = false;
      bool interrupted = false;
      while (file->fetching && file->fetches == awaited && file->readable < end) {
        if (interrupted_ && interrupted_()) {
          interrupted = true;
          break;
        }
        // Woken at each block; the interrupt is only a poll, so it is looked at meanwhile.
        idle_.wait_for(*t_lock, std::chrono::milliseconds(100));
      }
      --file->waiting;
      if (interrupted) {
        // Unless another wait or read wants the fetch first, it stops at its next block.
        file->unwanted = true;
        throw FsError{EINTR, {}};
      }
      if (!file->present && file->failed_fetch == awaited) throw FsError{file->fetch_error, {}};
      continue;  // the bytes are in, or the fetch stopped for want of a reader
    }
    WaitIdle(*file);
    if (file->present) return;
    if (interrupted_ && interrupted_()) throw FsError{EINTR, {}};
    if (fetches_stopped_) throw FsError{EIO, "the mount is ending"};
    if (file->remote.empty()) throw FsError{EIO, "the file is no longer on the palmtop"};
    filer::TFileObject entry;
    if (!FindIn(filer::RemoteParent(file->remote), filer::RemoteBaseName(file->remote), &entry))
      throw FsError{EIO, file->remote + " is no longer on the palmtop"};
    if (file->busy || file->present) continue;  // another operation began meanwhile
    StartFetch(file, entry);
  }
}

void PalmtopFs::StartFetch(const std::shared_ptr<CachedFile>& file,
                           const filer::TFileObject& entry) {
  // A fetcher that is done has let go of the lock for good.
  for (auto it = fetchers_.begin(); it != fetchers_.end();) {
    if (!it->done) {
      ++it;
      continue;
    }
    it->thread.join();
    it = fetchers_.erase(it);
  }
  file->Reopen(true);  // the blocks go into the emptied copy
  file->readable = 0;
  file->unwanted = false;
  file->fetching = true;
  ++file->fetches;
  auto hold = std::make_unique<BusyHold>(*this, *file);
  Fetcher& fetcher = fetchers_.emplace_back();
  try {
    fetcher.thread = std::thread([this, file, entry, &fetcher, hold = std::move(hold)]() mutable {
      std::unique_lock<std::mutex> lock(mutex_);
      LockScope scope(&lock);
      const std::shared_ptr<CachedFile> mine = std::move(file);  // let go under the lock
      try {
        RunFetch(*mine, entry, hold);
      } catch (const std::exception& e) {
        // Past the transfer (the cache's own files): a copy not yet present fails.
        Tell("read", mine->remote, e.what());
        mine->fetching = false;
        if (!mine->present) {
          mine->readable = 0;
          mine->failed_fetch = mine->fetches;
          mine->fetch_error = EIO;
        }
        hold.reset();
      }
      fetcher.done = true;
      idle_.notify_all();
    });
  } catch (...) {
    file->fetching = false;
    fetchers_.pop_back();
    throw;
  }
}

void PalmtopFs::RunFetch(CachedFile& file, const filer::TFileObject& entry,
                         std::unique_ptr<BusyHold>& hold) {
  const std::string remote = file.remote;
  const int64_t expected = ListedSize(entry);
  filer::OperationResult result = filer::OperationResult::kBlockFailed;
  std::string failure;
  try {
    int64_t written = 0;
    // Nobody wants the rest: no wait for it, and no handle open or the last wait for it
    // interrupted (a killed reader).
    const auto unwanted = [this, &file] {
      std::lock_guard<std::mutex> guard(mutex_);
      return fetches_stopped_ || (file.waiting == 0 && (file.opens == 0 || file.unwanted));
    };
    // The receive keeps the copy only at the listed size.
    result = hold->Run(unwanted, [&](filer::TFiler& filer) {
      return filer.ReceiveBlocks(filer::RemotePath(remote), static_cast<uint32_t>(expected),
                                 [&](const uint8_t* data, size_t size) {
                                   // The copy's descriptor stays while the file is busy.
                                   file.WriteAt(data, size, written);
                                   written += static_cast<int64_t>(size);
                                   std::lock_guard<std::mutex> guard(mutex_);
                                   file.readable = written;
                                   idle_.notify_all();
                                 });
    });
    if (result != filer::OperationResult::kReceived && result != filer::OperationResult::kAborted)
      failure = "Couldn't copy file: " +
                filer::DescribeTransferResult(result, filer::TransferDirection::kReceive);
    else if (result == filer::OperationResult::kReceived && file.remote != remote)
      failure = "the file is no longer on the palmtop";
  } catch (const std::exception& e) {
    // The link (LinkDown) or the copy (EInOutError).
    failure = e.what();
    NoteFailure();
  }
  file.fetching = false;
  if (failure.empty() && result == filer::OperationResult::kReceived) {
    file.present = true;
    file.unsettled = false;
    file.size = expected;
    file.date_time = entry.DateTime;
    cache_.Touch(file);
    hold.reset();  // idle only now that the copy is whole
    cache_.Evict();
    return;
  }
  // What arrived is not the file: no later read takes it for the whole.
  file.readable = 0;
  file.Evict();
  if (!failure.empty()) {
    Tell("read", remote, failure);
    file.failed_fetch = file.fetches;
    file.fetch_error = EIO;
  }
  // The file changed between the listing and the transfer: the next try lists afresh.
  if (result == filer::OperationResult::kWrongSize) listings_.Drop(filer::RemoteParent(remote));
  hold.reset();
}

void PalmtopFs::StopFetches(std::unique_lock<std::mutex>& lock) {
  fetches_stopped_ = true;
  const auto running = [this] {
    for (const Fetcher& fetcher : fetchers_)
      if (!fetcher.done) return true;
    return false;
  };
  while (running()) idle_.wait(lock);
  for (Fetcher& fetcher : fetchers_) fetcher.thread.join();
  fetchers_.clear();
}

void PalmtopFs::Send(CachedFile& file, bool check_now) {
  WaitIdle(file);
  if (!file.dirty || file.remote.empty()) return;
  if (file.broken)
    throw FsError{ENOSPC, "the cached copy could not hold what was written; nothing was sent"};
  const int64_t length = file.Length();
  const std::string remote = file.remote, local = file.local;
  const std::string dir = filer::RemoteParent(remote);
  // What the palmtop held before: a cut-off send is cleaned up only where it changed that.
  filer::TFileObject before;
  const bool held = !file.created && FindIn(dir, filer::RemoteBaseName(remote), &before);
  cache_.MarkPending(file, true);
  BusyHold hold(*this, file);
  const filer::OperationResult result =
      hold.Run([this] { return interrupted_ && interrupted_(); },
               [&](filer::TFiler& filer) {
                 return filer.PutFileAs(filer::LocalPath(local), filer::RemotePath(remote));
               });
  if (result != filer::OperationResult::kSent) {
    listings_.Drop(dir);
    if (filer::TFiler::LeavesPartialRemoteFile(result)) {
      // A cut-short file must not look like a whole one; one the palmtop still lists as it
      // was (the send was refused before it wrote) stays. The copy stays pending either way.
      filer::TFileObject after;
      const bool listed = ListOne(remote, &after);
      const bool changed =
          listed && (!held || after.DateTime != before.DateTime || after.Size() != before.Size());
      if (changed &&
          !OnLink([&](filer::TFiler& filer) { return filer.DiscardPartialRemoteFile(remote); }))
        Tell("send", remote, "the cut-short file could not be removed from the palmtop");
    }
    if (result == filer::OperationResult::kAborted) throw FsError{EINTR, {}};
    throw FsError{EIO, "Couldn't send file: " +
                           filer::DescribeTransferResult(result, filer::TransferDirection::kSend)};
  }
  if (file.remote != remote) return;  // renamed or deleted meanwhile: its own send follows
  file.unchecked = true;
  file.sent_length = length;
  file.created = false;
  file.dirty = false;
  file.base.reset();
  if (check_now) {
    // The check searches the file's own name, not its directory.
    filer::TFileObject entry;
    const bool listed = ListOne(remote, &entry);
    UpdateListing(dir, filer::RemoteBaseName(remote), listed ? &entry : nullptr);
    Checked(file, listed ? &entry : nullptr);
    if (!listed) throw FsError{EIO, "Couldn't send file: the palmtop does not list it"};
    if (ListedSize(entry) != length)
      throw FsError{EIO, "Couldn't send file: the palmtop holds " +
                             std::to_string(ListedSize(entry)) + " of " + std::to_string(length) +
                             " bytes"};
    return;
  }
  // Until the check, the kept listing shows the file at its size, dated now.
  filer::TFileObject sent;
  sent.Attr = 0x20;
  sent.DateTime = filer::UnixToDosDateTime(std::time(nullptr));
  sent.SizeField = static_cast<uint32_t>(length);
  UpdateListing(dir, filer::RemoteBaseName(remote), &sent);
  file.size = length;
  file.date_time = sent.DateTime;
}

void PalmtopFs::Checked(CachedFile& file, const filer::TFileObject* entry) {
  file.unchecked = false;
  if (!entry || ListedSize(*entry) != file.sent_length) {
    // Not kept whole: the copy is the edit, sent again once the link works.
    Tell("send", file.remote,
         entry ? "the palmtop holds " + std::to_string(ListedSize(*entry)) + " of " +
                     std::to_string(file.sent_length) + " bytes; it is sent again"
               : std::string("the palmtop does not list it after the send; it is sent again"));
    file.dirty = true;
    retry_due_ = true;
    successes_at_failure_ = link_.Successes() - 1;
    return;
  }
  file.size = file.sent_length;
  file.date_time = entry->DateTime;
  file.unsettled = WithinDateStep(entry->DateTime);
  if (!file.dirty) cache_.ClearPending(file);
  KeepInOverlay(file);
}

void PalmtopFs::CheckSent() {
  std::unique_lock<std::mutex> lock(mutex_);
  LockScope scope(&lock);
  try {
    CheckSentLocked();
    if (retry_due_) RetryUnsent();
    overlay_.Save(false);
  } catch (const std::exception& e) {
    Tell("check the files sent into", "the palmtop", e.what());
  }
}

void PalmtopFs::CheckSentLocked() {
  for (const std::string& dir : cache_.UncheckedDirectories()) {
    std::vector<std::shared_ptr<CachedFile>> unchecked;
    for (const auto& file : cache_.FilesIn(dir)) {
      if (file->unchecked && !file->busy) unchecked.push_back(file);
    }
    const auto kept = listings_.Find(dir, ListingCache::Clock::now(), link_.BusyTime());
    const size_t entries = kept ? kept->entries.size() : 0;
    // A search of one name costs two exchanges, a listing one for each entry and two.
    if (2 * unchecked.size() >= entries + 2) {
      listings_.Drop(dir);
      List(dir);  // checks them
      continue;
    }
    for (const auto& file : unchecked) {
      if (!file->unchecked || file->remote.empty()) continue;
      filer::TFileObject entry;
      const bool listed = ListOne(file->remote, &entry);
      UpdateListing(dir, filer::RemoteBaseName(file->remote), listed ? &entry : nullptr);
      Checked(*file, listed ? &entry : nullptr);
    }
  }
}

void PalmtopFs::StartIdleChecks() {
  checker_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    LockScope scope(&lock);
    // After a failure (the link down), the next try waits half a minute.
    auto not_before = std::chrono::steady_clock::now();
    while (!checker_stop_) {
      checker_wake_.wait_for(lock, std::chrono::milliseconds(250));
      if (checker_stop_) break;
      const auto now = std::chrono::steady_clock::now();
      if (now - link_used_ < std::chrono::seconds(1) || now < not_before) continue;
      if (cache_.UncheckedDirectories().empty() && !retry_due_) continue;
      try {
        CheckSentLocked();
        if (retry_due_) RetryUnsent();
        overlay_.Save(false);
      } catch (const std::exception& e) {
        Tell("check the files sent into", "the palmtop", e.what());
        not_before = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      }
      if (retry_due_) not_before = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    }
  });
}

void PalmtopFs::StopIdleChecks() {
  if (!checker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    checker_stop_ = true;
  }
  checker_wake_.notify_all();
  checker_.join();
}

PalmtopFs::~PalmtopFs() {
  StopIdleChecks();
  std::unique_lock<std::mutex> lock(mutex_);
  StopFetches(lock);
}

void PalmtopFs::KeepInOverlay(const CachedFile& file) {
  if (file.name.empty() && !file.mtime) {
    overlay_.Erase(file.remote);
    return;
  }
  OverlayRecord record;
  record.name = file.name;
  record.size = file.size;
  record.date_time = file.date_time;
  record.mtime = file.mtime;
  overlay_.Set(file.remote, std::move(record));
}

void PalmtopFs::RetryUnsent() {
  retry_due_ = false;
  for (const auto& [remote, file] : cache_.Dirty()) {
    if (file->opens > 0 || file->broken || file->busy) continue;
    try {
      Send(*file, false);
    } catch (const FsError& e) {
      Tell("send", remote, e.message);
    } catch (const std::exception& e) {
      Tell("send", remote, std::string(e.what()) + "; it stays pending");
      retry_due_ = true;
      successes_at_failure_ = link_.Successes();
      return;
    }
  }
}

PalmtopFs::Handle& PalmtopFs::HandleOf(uint64_t fh) {
  const auto it = handles_.find(fh);
  if (it == handles_.end()) throw FsError{EBADF, {}};
  return it->second;
}

uint64_t PalmtopFs::AddHandle(std::shared_ptr<CachedFile> file, bool writable) {
  ++file->opens;
  const uint64_t fh = ++next_handle_;
  handles_[fh] = Handle{std::move(file), writable};
  return fh;
}

struct stat PalmtopFs::FileStat(const CachedFile& file, struct stat listed) const {
  // An open or unsent copy is what programs see: its length, and its time once changed.
  if (file.present && (file.opens > 0 || file.dirty)) {
    listed.st_size = file.Length();
    listed.st_blocks = (listed.st_size + 511) / 512;
    if (file.dirty) listed.st_mtim = listed.st_ctim = file.ModifiedAt();
  }
  if (file.mtime) listed.st_mtim = *file.mtime;
  return listed;
}

struct stat PalmtopFs::NodeStat(const Node& node) {
  struct stat st = EntryStat(node.entry, uid_, gid_);
  if (const OverlayRecord* record = overlay_.Find(node.dos, node.entry)) {
    if (record->mtime) st.st_mtim = *record->mtime;
  }
  if (!node.IsDirectory()) {
    if (auto file = node.created ? node.created : cache_.Find(node.dos)) st = FileStat(*file, st);
  }
  st.st_ino = InodeOf(node.dos);
  return st;
}

// ---- Operations ----

int PalmtopFs::GetAttr(const std::string& path, struct stat* st, const uint64_t* fh) {
  return Guard("stat", path, [&] {
    Node node;
    try {
      node = Resolve(path);
    } catch (const FsError& e) {
      // A file still open after it was deleted is described by its copy.
      if (!fh || e.code != ENOENT || !handles_.count(*fh)) throw;
      const CachedFile& file = *HandleOf(*fh).file;
      struct stat plain {};
      plain.st_mode = S_IFREG | kFileMode;
      plain.st_nlink = 0;
      plain.st_uid = uid_;
      plain.st_gid = gid_;
      plain.st_ino = InodeOf("deleted:" + std::to_string(*fh));
      *st = FileStat(file, plain);
      return 0;
    }
    if (node.kind != Node::kEntry) {
      *st = PlainDirectoryStat(mounted_at_, uid_, gid_);
      st->st_ino = node.kind == Node::kTop ? 1 : InodeOf(node.dos);
      return 0;
    }
    *st = NodeStat(node);
    return 0;
  });
}

int PalmtopFs::ReadDir(const std::string& path, std::vector<DirEntry>* entries) {
  return Guard("list", path, [&] {
    const Node node = Resolve(path);
    if (node.kind == Node::kTop) {
      for (char letter : settings_.drives) {
        DirEntry drive{std::string(1, letter), PlainDirectoryStat(mounted_at_, uid_, gid_)};
        drive.st.st_ino = InodeOf(std::string(1, letter) + ":\\");
        entries->push_back(std::move(drive));
      }
      return 0;
    }
    if (!node.IsDirectory()) throw FsError{ENOTDIR, {}};
    const std::string dir = node.DirectoryPath();
    const std::shared_ptr<const Listing> listing = List(dir);
    std::vector<std::string> shown;
    const auto add = [&](const Node& child, std::string name) {
      // Two entries may not show one name: the later shows the palmtop's own.
      for (const std::string& earlier : shown) {
        if (filer::SameDosName(earlier, name, link_.CodePage()))
          name = filer::RemoteBaseName(child.dos);
      }
      shown.push_back(name);
      entries->push_back({name, NodeStat(child)});
    };
    for (const auto& entry : listing->entries) {
      Node child;
      child.kind = Node::kEntry;
      child.parent = dir;
      child.dos = dir + entry.Name;
      child.entry = entry.Object;
      add(child, ShownName(dir, entry));
    }
    for (const auto& file : cache_.CreatedIn(dir)) {
      bool listed = false;
      for (const auto& entry : listing->entries)
        listed |=
            filer::SameDosName(entry.Name, filer::RemoteBaseName(file->remote), link_.CodePage());
      if (listed) continue;
      Node child;
      child.kind = Node::kEntry;
      child.parent = dir;
      child.dos = file->remote;
      child.entry = CreatedEntry(*file);
      child.created = file;
      add(child, file->name.empty() ? link_.CodePage().Lower(filer::RemoteBaseName(file->remote))
                                    : file->name);
    }
    return 0;
  });
}

int PalmtopFs::Open(const std::string& path, int flags, uint64_t* fh) {
  return Guard("open", path, [&] {
    const Node node = Resolve(path);
    if (node.IsDirectory()) throw FsError{EISDIR, {}};
    *fh = OpenEntry(node, flags);
    return 0;
  });
}

uint64_t PalmtopFs::OpenEntry(const Node& node, int flags) {
  const bool writable = (flags & O_ACCMODE) != O_RDONLY;
  if (node.created) {
    if (writable && (flags & O_TRUNC)) {
      WaitIdle(*node.created);
      node.created->Reopen(true);
      node.created->broken = false;
      MakeDirty(*node.created);
    }
    return AddHandle(node.created, writable);
  }
  // Also for root: the palmtop refuses to write a read-only file.
  if (writable && IsReadOnly(node.entry)) throw FsError{EACCES, {}};
  std::shared_ptr<CachedFile> file = CopyFor(node.dos, node.entry);
  if (writable && (flags & O_TRUNC)) {
    WaitIdle(*file);
    if (!(file->present && file->Length() == 0)) {
      file->Reopen(true);
      file->present = true;
      file->broken = false;
      MakeDirty(*file);
    }
  }
  return AddHandle(std::move(file), writable);
}

int PalmtopFs::Create(const std::string& path, int flags, uint64_t* fh) {
  return Guard("create", path, [&] {
    const auto [dir, name] = ResolveParent(path);
    Node existing;
    if (Lookup(dir, name, &existing)) {
      // Listed since the kernel looked the name up: open what is there.
      if (existing.IsDirectory()) throw FsError{EISDIR, {}};
      if (flags & O_EXCL) throw FsError{EEXIST, {}};
      *fh = OpenEntry(existing, flags);
      return 0;
    }
    const std::string remote = dir + NewDosName(dir, name, false);
    cache_.Forget(remote);
    std::shared_ptr<CachedFile> file = cache_.Get(remote);
    file->Reopen(true);
    file->present = true;
    file->created = true;
    file->name = name;
    MakeDirty(*file);
    *fh = AddHandle(std::move(file), true);
    return 0;
  });
}

int PalmtopFs::Read(uint64_t fh, char* buffer, size_t size, off_t offset) {
  return Guard("read", "", [&] {
    const std::shared_ptr<CachedFile> file = HandleOf(fh).file;
    // Only the bytes asked for need to be in: the rest of the file may still be moving.
    const int64_t end = static_cast<int64_t>(size) > kWholeFile - offset
                            ? kWholeFile
                            : offset + static_cast<int64_t>(size);
    Fetch(file, end);
    size_t done = 0;
    while (done < size) {
      const ssize_t n =
          ::pread(file->fd(), buffer + done, size - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        throw filer::EInOutError("Cannot read the cached copy: " +
                                 std::string(std::strerror(errno)));
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    cache_.Touch(*file);
    return static_cast<int>(done);
  });
}

int PalmtopFs::Write(uint64_t fh, const char* data, size_t size, off_t offset) {
  return Guard("write", "", [&] {
    const std::shared_ptr<CachedFile> file = HandleOf(fh).file;
    Fetch(file);
    WaitIdle(*file);
    size_t done = 0;
    while (done < size) {
      const ssize_t n =
          ::pwrite(file->fd(), data + done, size - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // The copy no longer holds what the program wrote: it is never sent, so that a
        // full disk cannot empty the palmtop's file.
        const int code = errno == ENOSPC || errno == EDQUOT ? ENOSPC : errno == EFBIG ? EFBIG : EIO;
        file->broken = true;
        throw FsError{code, "Cannot write the cached copy: " + std::string(std::strerror(errno))};
      }
      done += static_cast<size_t>(n);
    }
    MakeDirty(*file);
    return static_cast<int>(done);
  });
}

int PalmtopFs::Flush(uint64_t fh) {
  return Guard("send", "", [&] {
    const std::shared_ptr<CachedFile> file = HandleOf(fh).file;
    // The close of the last handle sends; an earlier one leaves it to that one.
    if (file->opens == 1 && file->dirty && !file->remote.empty()) Send(*file, false);
    return 0;
  });
}

int PalmtopFs::Fsync(uint64_t fh) {
  return Guard("send", "", [&] {
    const std::shared_ptr<CachedFile> file = HandleOf(fh).file;
    if (file->dirty && !file->remote.empty()) Send(*file, true);
    return 0;
  });
}

int PalmtopFs::Release(uint64_t fh) {
  return Guard("send", "", [&] {
    const std::shared_ptr<CachedFile> file = HandleOf(fh).file;
    handles_.erase(fh);
    --file->opens;
    if (file->opens > 0) return 0;
    if (file->broken) {
      // What was written could not be kept; the palmtop's file stays as it was.
      if (!file->remote.empty()) cache_.Forget(file->remote);
      return 0;
    }
    // Written through a mapping after the last close: nobody is left to tell of a failure
    // but standard error, and the copy stays pending, to be sent again.
    if (file->dirty && !file->remote.empty()) Send(*file, false);
    cache_.Evict();
    return 0;
  });
}

int PalmtopFs::Truncate(const std::string& path, off_t size, const uint64_t* fh) {
  return Guard("truncate", path, [&] {
    std::shared_ptr<CachedFile> file;
    if (fh && handles_.count(*fh)) {
      file = HandleOf(*fh).file;
    } else {
      const Node node = Resolve(path);
      if (node.IsDirectory()) throw FsError{EISDIR, {}};
      if (!node.created && IsReadOnly(node.entry)) throw FsError{EACCES, {}};
      file = node.created ? node.created : CopyFor(node.dos, node.entry);
    }
    WaitIdle(*file);
    if (size == 0) {
      if (file->present && file->Length() == 0) return 0;
      file->Reopen(true);
      file->present = true;
      file->broken = false;
    } else {
      Fetch(file);
      if (file->Length() == size) return 0;
      if (::ftruncate(file->fd(), size) != 0) {
        file->broken = true;
        throw FsError{errno == ENOSPC || errno == EFBIG ? errno : EIO,
                      "Cannot truncate the cached copy: " + std::string(std::strerror(errno))};
      }
    }
    MakeDirty(*file);
    // A truncate by name has no close to send the file at.
    if (file->opens == 0 && !file->remote.empty()) Send(*file, false);
    return 0;
  });
}

int PalmtopFs::Unlink(const std::string& path) {
  return Guard("delete", path, [&] {
    const Node node = Resolve(path);
    if (node.kind != Node::kEntry) throw FsError{EPERM, {}};
    if (node.IsDirectory()) throw FsError{EISDIR, {}};
    if (node.created) {
      // Never sent: nothing to delete on the palmtop.
      cache_.Forget(node.dos);
      inodes_.erase(Upper(node.dos));
      return 0;
    }
    if (IsReadOnly(node.entry)) throw FsError{EACCES, {}};
    if (auto file = cache_.Find(node.dos)) WaitIdle(*file);
    const bool gone = OnLink([&](filer::TFiler& filer) { return filer.DeleteEntry(node.dos); });
    UpdateListing(node.parent, filer::RemoteBaseName(node.dos), nullptr);
    if (!gone) {
      listings_.Drop(node.parent);
      throw FsError{EIO, "the palmtop did not delete the file"};
    }
    cache_.Forget(node.dos);
    overlay_.Erase(node.dos);
    inodes_.erase(Upper(node.dos));
    return 0;
  });
}

int PalmtopFs::MakeDir(const std::string& path) {
  return Guard("make directory", path, [&] {
    const auto [dir, name] = ResolveParent(path);
    Node existing;
    if (Lookup(dir, name, &existing)) throw FsError{EEXIST, {}};
    const std::string dos_name = NewDosName(dir, name, true);
    const std::string remote = dir + dos_name;
    const bool made = OnLink([&](filer::TFiler& filer) { return filer.MakeDirectory(remote); });
    filer::TFileObject entry;
    if (!made || !ListOne(remote, &entry) || !IsDirectory(entry)) {
      listings_.Drop(dir);
      throw FsError{EIO, "the palmtop did not make the directory"};
    }
    UpdateListing(dir, dos_name, &entry);
    // A directory just made holds nothing.
    ListingCache::Reading reading;
    reading.ended = ListingCache::Clock::now();
    reading.busy = link_.BusyTime();
    listings_.Store(remote + '\\', Listing{}, reading);
    OverlayRecord record;
    record.name = name;
    record.is_directory = true;
    overlay_.Set(remote, std::move(record));
    return 0;
  });
}

int PalmtopFs::RemoveDir(const std::string& path) {
  return Guard("remove directory", path, [&] {
    const Node node = Resolve(path);
    if (node.kind != Node::kEntry) throw FsError{EBUSY, {}};
    if (!node.IsDirectory()) throw FsError{ENOTDIR, {}};
    const std::string dir = node.DirectoryPath();
    listings_.Drop(dir);  // emptiness is decided on a fresh listing
    const std::shared_ptr<const Listing> inside = List(dir);
    if (!inside->entries.empty() || inside->not_shown > 0 || !cache_.CreatedIn(dir).empty())
      throw FsError{ENOTEMPTY, {}};
    const bool gone = OnLink([&](filer::TFiler& filer) { return filer.DeleteEntry(node.dos); });
    listings_.Drop(node.parent);
    listings_.DropTree(dir);
    if (!gone) throw FsError{EIO, "the palmtop did not remove the directory"};
    overlay_.Erase(node.dos);
    inodes_.erase(Upper(node.dos));
    return 0;
  });
}

int PalmtopFs::Rename(const std::string& from, const std::string& to, unsigned flags) {
  return Guard("rename", from, [&] {
    if (flags & RENAME_EXCHANGE) throw FsError{EINVAL, {}};
    const Node source = Resolve(from);
    if (source.kind != Node::kEntry) throw FsError{EBUSY, {}};
    // The link has no request for it: mv copies the tree instead.
    if (source.IsDirectory()) throw FsError{EXDEV, {}};
    const auto [dir, name] = ResolveParent(to);
    Node existing;
    std::string target;
    if (Lookup(dir, name, &existing)) {
      if (existing.dos != source.dos) {
        if (existing.IsDirectory()) throw FsError{EISDIR, {}};
        if (flags & RENAME_NOREPLACE) throw FsError{EEXIST, {}};
        if (!existing.created && IsReadOnly(existing.entry)) throw FsError{EACCES, {}};
      }
      target = existing.dos;
    } else if (dir == source.parent &&
               filer::SameDosName(filer::DosNameOf(name, link_.CodePage()),
                                  filer::RemoteBaseName(source.dos), link_.CodePage())) {
      target = source.dos;  // only the spelling changes
    } else {
      target = dir + NewDosName(dir, name, false);
    }
    std::shared_ptr<CachedFile> file =
        source.created ? source.created : CopyFor(source.dos, source.entry);
    if (target == source.dos) {
      // The same palmtop file under another spelling.
      file->name = name;
      if (!file->created && !file->dirty) {
        OverlayRecord record;
        if (const OverlayRecord* kept = overlay_.Find(source.dos, source.entry)) record = *kept;
        record.name = name;
        record.size = ListedSize(source.entry);
        record.date_time = source.entry.DateTime;
        overlay_.Set(source.dos, std::move(record));
      }
      return 0;
    }
    // The old name is deleted at the end, which the palmtop refuses for a read-only file.
    if (!source.created && IsReadOnly(source.entry)) throw FsError{EACCES, {}};
    const auto move_inode = [&] {
      inodes_[Upper(target)] = InodeOf(source.dos);
      inodes_.erase(Upper(source.dos));
    };
    if (source.created) {
      // Not on the palmtop yet: it is sent under its new name when closed.
      cache_.Move(source.dos, target);
      file->name = name;
      if (!existing.dos.empty() && !existing.created) {
        file->created = false;
        file->base = std::make_pair(ListedSize(existing.entry), existing.entry.DateTime);
        cache_.MarkPending(*file, false);
      }
      move_inode();
      return 0;
    }

    // Copy on the palmtop through the cache, then delete the old name.
    Fetch(file);
    WaitIdle(*file);
    if (!file->mtime) {
      if (const OverlayRecord* kept = overlay_.Find(source.dos, source.entry))
        file->mtime = kept->mtime;
    }
    const std::optional<timespec> kept_time = file->mtime;
    const std::string kept_name = file->name;
    cache_.Move(source.dos, target);
    file->name = name;
    file->dirty = true;
    if (!existing.dos.empty() && !existing.created)
      file->base = std::make_pair(ListedSize(existing.entry), existing.entry.DateTime);
    else
      file->base.reset();
    try {
      cache_.MarkPending(*file, false);
      file->mtime = kept_time;
      Send(*file, false);  // the check keeps its name and time in the overlay
    } catch (...) {
      cache_.Move(target, source.dos);
      file->name = kept_name;
      if (!file->dirty) cache_.ClearPending(*file);
      throw;
    }
    const bool gone = OnLink([&](filer::TFiler& filer) { return filer.DeleteEntry(source.dos); });
    UpdateListing(source.parent, filer::RemoteBaseName(source.dos), nullptr);
    overlay_.Erase(source.dos);
    move_inode();
    if (!gone) {
      listings_.Drop(source.parent);
      throw FsError{EIO, "copied to " + target + ", but the palmtop did not delete the old name"};
    }
    return 0;
  });
}

int PalmtopFs::ChangeMode(const std::string& path, mode_t mode) {
  return Guard("change mode of", path, [&] {
    const Node node = Resolve(path);
    const mode_t shown = node.kind == Node::kEntry ? EntryMode(node.entry) : kDirectoryMode;
    // Only the owner's write bit means something on the palmtop (the read-only attribute).
    return (mode & S_IWUSR) == (shown & S_IWUSR) && (mode & (S_ISUID | S_ISGID | S_ISVTX)) == 0
               ? 0
               : -EPERM;
  });
}

int PalmtopFs::ChangeOwner(const std::string& path, uid_t uid, gid_t gid) {
  return Guard("change owner of", path, [&] {
    Resolve(path);
    const bool same_user = uid == static_cast<uid_t>(-1) || uid == uid_;
    const bool same_group = gid == static_cast<gid_t>(-1) || gid == gid_;
    return same_user && same_group ? 0 : -EPERM;
  });
}

int PalmtopFs::SetTimes(const std::string& path, const struct timespec times[2],
                        const uint64_t* fh) {
  return Guard("set times of", path, [&] {
    const std::optional<timespec> mtime = AskedTime(times);
    std::shared_ptr<CachedFile> file;
    Node node;
    if (fh && handles_.count(*fh)) {
      file = HandleOf(*fh).file;
    } else {
      node = Resolve(path);
      if (node.kind != Node::kEntry) return 0;  // the top and the drives have no entry to keep
      if (node.IsDirectory()) {
        if (!mtime) return 0;
        OverlayRecord record;
        if (const OverlayRecord* kept = overlay_.Find(node.dos, node.entry)) record = *kept;
        record.is_directory = true;
        record.mtime = mtime;
        overlay_.Set(node.dos, std::move(record));
        return 0;
      }
      file = node.created ? node.created : cache_.Find(node.dos);
    }
    if (!mtime) return 0;
    if (file && (file->dirty || file->busy || file->created || file->unchecked)) {
      // Kept when the file is sent.
      file->mtime = mtime;
      return 0;
    }
    if (!file) file = CopyFor(node.dos, node.entry);
    if (file->remote.empty()) return 0;
    filer::TFileObject entry;
    if (!FindIn(filer::RemoteParent(file->remote), filer::RemoteBaseName(file->remote), &entry))
      throw FsError{ENOENT, {}};
    OverlayRecord record;
    if (const OverlayRecord* kept = overlay_.Find(file->remote, entry)) record = *kept;
    if (record.name.empty()) record.name = file->name;
    record.size = ListedSize(entry);
    record.date_time = entry.DateTime;
    record.mtime = mtime;
    overlay_.Set(file->remote, std::move(record));
    return 0;
  });
}

bool PalmtopFs::SendPending() {
  std::unique_lock<std::mutex> lock(mutex_);
  LockScope scope(&lock);
  bool ok = true;
  for (const auto& [remote, file] : cache_.Dirty()) {
    if (!file->pending() || file->opens > 0) continue;
    try {
      {
        // Sent only onto the entry the edit was made on, onto none, or onto what a send
        // cut off left: at most the copy's size, dated since that send began.
        filer::TFileObject entry;
        const bool listed =
            FindIn(filer::RemoteParent(remote), filer::RemoteBaseName(remote), &entry);
        const bool same = file->base && listed && file->base->first == ListedSize(entry) &&
                          file->base->second == entry.DateTime;
        const bool cut_off = file->sending_since && listed && !IsDirectory(entry) &&
                             ListedSize(entry) <= file->Length() &&
                             DosToUnixTime(entry.DateTime) + 2 >= *file->sending_since;
        if (listed && !same && !cut_off) {
          Tell("send", remote,
               "not sent: the palmtop's file changed since this edit was made; the edit stays "
               "in " +
                   file->local);
          cache_.SetAside(remote);
          ok = false;
          continue;
        }
      }
      std::fprintf(stderr, "parlane-mount: sending %s, left unsent by an earlier mount\n",
                   filer::Printable(remote).c_str());
      Send(*file, false);
    } catch (const FsError& e) {
      Tell("send", remote, e.message + "; it stays pending");
      ok = false;
    } catch (const std::exception& e) {
      Tell("send", remote, std::string(e.what()) + "; it stays pending");
      ok = false;
    }
  }
  try {
    CheckSentLocked();
    for (const auto& [remote, file] : cache_.Dirty()) ok &= file->broken;
    overlay_.Save(false);
  } catch (const std::exception& e) {
    Tell("check the files sent into", "the palmtop", e.what());
    ok = false;
  }
  return ok;
}

bool PalmtopFs::Shutdown() {
  StopIdleChecks();
  std::unique_lock<std::mutex> lock(mutex_);
  LockScope scope(&lock);
  if (shut_down_) return shutdown_ok_;
  shut_down_ = true;
  StopFetches(lock);
  bool ok = true;
  std::map<std::string, std::string> failed;  // palmtop path: why
  const auto attempt = [&](const std::string& remote, CachedFile& file, bool check_now) {
    try {
      Send(file, check_now);
    } catch (const FsError& e) {
      failed[remote] = e.message;
    } catch (const std::exception& e) {
      failed[remote] = e.what();
    }
  };
  // Every edit is sent, then checked (one listing of a directory of many), and one the
  // check did not find is sent once more and checked by its name.
  for (const auto& [remote, file] : cache_.Dirty()) {
    if (!file->broken) attempt(remote, *file, false);
  }
  try {
    CheckSentLocked();
  } catch (const std::exception& e) {
    Tell("check the files sent into", "the palmtop", e.what());
  }
  for (const auto& [remote, file] : cache_.Dirty()) {
    if (!file->broken && !failed.count(remote)) attempt(remote, *file, true);
  }
  for (const auto& [remote, file] : cache_.Dirty()) {
    if (file->broken) continue;
    ok = false;
    const auto why = failed.find(remote);
    Tell("send", remote,
         (why == failed.end() ? std::string("not kept by the palmtop") : why->second) +
             "; not sent: the edit is kept in " + file->local +
             " and sent at the next mount of this device (parlane-mount --pending lists it)");
  }
  try {
    overlay_.Save();
  } catch (const std::exception& e) {
    Tell("keep the names and times of", "the overlay", e.what());
    ok = false;
  }
  try {
    // Not under the operation's lock: the link's lock is always taken first.
    lock.unlock();
    struct Relock {
      std::unique_lock<std::mutex>& lock;
      ~Relock() { lock.lock(); }
    } relock{lock};
    link_.Close();
  } catch (const std::exception& e) {
    Tell("goodbye on", "the link", e.what());
    ok = false;
  }
  shutdown_ok_ = ok;
  return ok;
}

}  // namespace mount
