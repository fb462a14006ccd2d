#include "palmtop_fs.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dos_name.h"
#include "dos_name_map.h"
#include "entry_stat.h"
#include "local_name.h"
#include "remote_path.h"

namespace mount {
namespace {

// An operation's failure with its errno; a message, when there is one, goes to standard
// error as well.
struct FsError {
  int code;
  std::string message;
};

void Tell(const char* what, const std::string& path, const std::string& message) {
  std::fprintf(stderr, "parlane-mount: %s %s: %s\n", what, path.c_str(), message.c_str());
}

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

bool Matches(const CachedFile& file, const filer::TFileObject& entry) {
  return file.date_time == entry.DateTime &&
         file.size == static_cast<int64_t>(static_cast<uint32_t>(entry.Size()));
}

int64_t ListedSize(const filer::TFileObject& entry) { return static_cast<uint32_t>(entry.Size()); }

bool IsNow(const struct timespec* times) {
  return times == nullptr || (times[0].tv_nsec == UTIME_NOW && times[1].tv_nsec == UTIME_NOW);
}

}  // namespace

struct PalmtopFs::Node {
  enum Kind { kTop, kDrive, kEntry } kind = kTop;
  std::string dos;     // "C:\" for a drive, "C:\DATA\MEMO.TXT" for an entry
  std::string parent;  // an entry's directory, "C:\DATA\"
  filer::TFileObject entry;

  bool IsDirectory() const { return kind != kEntry || mount::IsDirectory(entry); }
  // The DOS directory path of a directory node, ending in a backslash.
  std::string DirectoryPath() const { return kind == kDrive ? dos : dos + '\\'; }
};

PalmtopFs::PalmtopFs(SerialLink& link, FileCache& cache, std::string drives,
                     ListingCache::Clock::duration listing_lifetime)
    : link_(link),
      cache_(cache),
      listings_(listing_lifetime),
      drives_(std::move(drives)),
      uid_(::getuid()),
      gid_(::getgid()),
      mounted_at_(std::time(nullptr)) {}

std::string PalmtopFs::ProbeDrives(SerialLink& link) {
  std::string drives;
  for (char letter = 'A'; letter <= 'F'; ++letter) {
    if (letter != 'C') {
      filer::TFileList found;
      link.Run([&](filer::TFiler& filer) {
        filer.ReadDirectory(std::string(1, letter) + ":\\*.*", found);
      });
      if (found.empty()) continue;
    }
    drives += letter;
  }
  return drives;
}

template <class Work>
int PalmtopFs::Guard(const char* what, const std::string& path, Work&& work) {
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    return work();
  } catch (const FsError& e) {
    if (!e.message.empty()) Tell(what, path, e.message);
    return -e.code;
  } catch (const std::exception& e) {
    // The link (LinkDown), the cache's local files (EInOutError), or anything else.
    Tell(what, path, e.what());
    return -EIO;
  }
}

// ---- Looking paths up ----

const Listing& PalmtopFs::List(const std::string& dir) {
  const auto now = ListingCache::Clock::now();
  if (const Listing* kept = listings_.Find(dir, now)) return *kept;
  filer::TFileList found;
  link_.Run([&](filer::TFiler& filer) { filer.ReadDirectory(dir + "*.*", found); });
  Listing listing;
  for (filer::TFileListEntry& entry : found) {
    if (entry.Name == "." || entry.Name == "..") continue;
    if (entry.Object.Attributes().Contains(filer::TFileAttr::ftVolumeID)) continue;
    // Names from the palmtop are outside input: one that cannot be a name here is left
    // out, and so is a second entry of the same name.
    std::optional<std::string> unusable = filer::UnsafeLocalNameReason(entry.Name);
    for (const auto& shown : listing.entries) {
      if (!unusable && filer::SameDosName(shown.Name, entry.Name)) unusable = "listed twice";
    }
    if (unusable) {
      Tell("leaving out an entry of", dir,
           "\"" + filer::Printable(entry.Name) + "\": " + *unusable);
      ++listing.not_shown;
      continue;
    }
    listing.entries.push_back(std::move(entry));
  }
  return listings_.Store(dir, std::move(listing), now);
}

bool PalmtopFs::FindIn(const std::string& dir, const std::string& name, filer::TFileObject* entry) {
  for (const auto& listed : List(dir).entries) {
    if (filer::SameDosName(listed.Name, name)) {
      if (entry) *entry = listed.Object;
      return true;
    }
  }
  return false;
}

PalmtopFs::Node PalmtopFs::Resolve(const std::string& path) {
  const std::vector<std::string> parts = SplitPath(path);
  Node node;
  if (parts.empty()) return node;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[0][0])));
  if (parts[0].size() != 1 || drives_.find(letter) == std::string::npos) throw FsError{ENOENT, {}};
  node.kind = Node::kDrive;
  node.dos = std::string(1, letter) + ":\\";
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!node.IsDirectory()) throw FsError{ENOTDIR, {}};
    const std::string dir = node.DirectoryPath();
    const Listing& listing = List(dir);
    const filer::TFileListEntry* found = nullptr;
    for (const auto& entry : listing.entries) {
      if (filer::SameDosName(entry.Name, parts[i])) found = &entry;
    }
    if (!found) throw FsError{ENOENT, {}};
    node.kind = Node::kEntry;
    node.parent = dir;
    node.dos = dir + found->Name;
    node.entry = found->Object;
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

std::string PalmtopFs::CheckedNewName(const std::string& name) {
  if (auto problem = DosNameProblem(name))
    throw FsError{EINVAL, "DOS cannot hold the name \"" + name + "\" as it stands: " + *problem};
  return filer::DosNameOf(name);  // the name itself, upper case
}

// ---- Whole files ----

std::shared_ptr<CachedFile> PalmtopFs::CopyFor(const std::string& remote,
                                               const filer::TFileObject& entry) {
  std::shared_ptr<CachedFile> file = cache_.Get(remote);
  // A copy nobody holds open is good while the palmtop lists its file unchanged.
  if (file->present && file->opens == 0 && !file->dirty && !Matches(*file, entry))
    file->present = false;
  return file;
}

void PalmtopFs::Fetch(CachedFile& file) {
  if (file.present) return;
  if (file.remote.empty()) throw FsError{EIO, "the file is no longer on the palmtop"};
  filer::TFileObject entry;
  if (!FindIn(filer::RemoteParent(file.remote), filer::RemoteBaseName(file.remote), &entry))
    throw FsError{EIO, file.remote + " is no longer on the palmtop"};
  const int64_t expected = ListedSize(entry);
  // The receive keeps the copy only at the listed size.
  const filer::OperationResult result = link_.Run([&](filer::TFiler& filer) {
    return filer.GetFile(filer::RemotePath(file.remote), filer::LocalPath(file.local),
                         static_cast<uint32_t>(expected));
  });
  // The file changed between the listing and the transfer: the next try lists afresh.
  if (result == filer::OperationResult::kWrongSize)
    listings_.Drop(filer::RemoteParent(file.remote));
  if (result != filer::OperationResult::kReceived)
    throw FsError{EIO, "Couldn't copy file: " + filer::DescribeTransferResult(
                                                    result, filer::TransferDirection::kReceive)};
  file.Reopen(false);
  file.present = true;
  file.size = expected;
  file.date_time = entry.DateTime;
}

void PalmtopFs::Send(CachedFile& file) {
  const int64_t length = file.Length();
  const filer::OperationResult result = link_.Run([&](filer::TFiler& filer) {
    return filer.PutFileAs(filer::LocalPath(file.local), filer::RemotePath(file.remote));
  });
  const std::string dir = filer::RemoteParent(file.remote);
  listings_.Drop(dir);
  if (result != filer::OperationResult::kSent)
    throw FsError{EIO, "Couldn't send file: " +
                           filer::DescribeTransferResult(result, filer::TransferDirection::kSend)};
  filer::TFileObject entry;
  if (!FindIn(dir, filer::RemoteBaseName(file.remote), &entry))
    throw FsError{EIO, "Couldn't send file: the palmtop does not list it"};
  if (ListedSize(entry) != length)
    throw FsError{EIO, "Couldn't send file: the palmtop holds " +
                           std::to_string(ListedSize(entry)) + " of " + std::to_string(length) +
                           " bytes"};
  file.dirty = false;
  file.size = length;
  file.date_time = entry.DateTime;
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
    if (file.dirty) listed.st_mtime = listed.st_ctime = file.ModifiedAt();
  }
  return listed;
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
      *st = FileStat(file, plain);
      return 0;
    }
    if (node.kind != Node::kEntry) {
      *st = PlainDirectoryStat(mounted_at_, uid_, gid_);
      return 0;
    }
    *st = EntryStat(node.entry, uid_, gid_);
    if (!node.IsDirectory()) {
      if (auto file = cache_.Find(node.dos)) *st = FileStat(*file, *st);
    }
    return 0;
  });
}

int PalmtopFs::ReadDir(const std::string& path, std::vector<DirEntry>* entries) {
  return Guard("list", path, [&] {
    const Node node = Resolve(path);
    if (node.kind == Node::kTop) {
      for (char letter : drives_)
        entries->push_back({std::string(1, letter), PlainDirectoryStat(mounted_at_, uid_, gid_)});
      return 0;
    }
    if (!node.IsDirectory()) throw FsError{ENOTDIR, {}};
    for (const auto& entry : List(node.DirectoryPath()).entries)
      entries->push_back({entry.Name, EntryStat(entry.Object, uid_, gid_)});
    return 0;
  });
}

int PalmtopFs::Open(const std::string& path, int flags, uint64_t* fh) {
  return Guard("open", path, [&] {
    const Node node = Resolve(path);
    if (node.IsDirectory()) throw FsError{EISDIR, {}};
    *fh = OpenEntry(node.dos, node.entry, flags);
    return 0;
  });
}

uint64_t PalmtopFs::OpenEntry(const std::string& remote, const filer::TFileObject& entry,
                              int flags) {
  const bool writable = (flags & O_ACCMODE) != O_RDONLY;
  // Also for root: the palmtop refuses to write a read-only file.
  if (writable && IsReadOnly(entry)) throw FsError{EACCES, {}};
  std::shared_ptr<CachedFile> file = CopyFor(remote, entry);
  if (writable && (flags & O_TRUNC) && !(file->present && file->Length() == 0)) {
    file->Reopen(true);
    file->present = true;
    file->dirty = true;
  }
  return AddHandle(std::move(file), writable);
}

int PalmtopFs::Create(const std::string& path, int flags, uint64_t* fh) {
  return Guard("create", path, [&] {
    const auto [dir, name] = ResolveParent(path);
    const std::string dos_name = CheckedNewName(name);
    const std::string remote = dir + dos_name;
    filer::TFileObject existing;
    if (FindIn(dir, dos_name, &existing)) {
      // Listed since the kernel looked the name up: open what is there.
      if (IsDirectory(existing)) throw FsError{EISDIR, {}};
      if (flags & O_EXCL) throw FsError{EEXIST, {}};
      *fh = OpenEntry(remote, existing, flags);
      return 0;
    }
    cache_.Forget(remote);
    std::shared_ptr<CachedFile> file = cache_.Get(remote);
    file->Reopen(true);
    file->present = true;
    try {
      Send(*file);  // the empty file, so that it is listed from now on
    } catch (...) {
      cache_.Forget(remote);
      throw;
    }
    *fh = AddHandle(std::move(file), true);
    return 0;
  });
}

int PalmtopFs::Read(uint64_t fh, char* buffer, size_t size, off_t offset) {
  return Guard("read", "", [&] {
    CachedFile& file = *HandleOf(fh).file;
    Fetch(file);
    size_t done = 0;
    while (done < size) {
      const ssize_t n =
          ::pread(file.fd(), buffer + done, size - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        throw filer::EInOutError("Cannot read the cached copy: " +
                                 std::string(std::strerror(errno)));
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
  });
}

int PalmtopFs::Write(uint64_t fh, const char* data, size_t size, off_t offset) {
  return Guard("write", "", [&] {
    CachedFile& file = *HandleOf(fh).file;
    Fetch(file);
    size_t done = 0;
    while (done < size) {
      const ssize_t n =
          ::pwrite(file.fd(), data + done, size - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        throw FsError{errno == ENOSPC ? ENOSPC : EIO,
                      "Cannot write the cached copy: " + std::string(std::strerror(errno))};
      done += static_cast<size_t>(n);
    }
    file.dirty = true;
    return static_cast<int>(done);
  });
}

int PalmtopFs::Flush(uint64_t fh) {
  return Guard("send", "", [&] {
    CachedFile& file = *HandleOf(fh).file;
    if (file.dirty && !file.remote.empty()) Send(file);
    return 0;
  });
}

int PalmtopFs::Release(uint64_t fh) {
  return Guard("send", "", [&] {
    const std::shared_ptr<CachedFile> file = HandleOf(fh).file;
    handles_.erase(fh);
    --file->opens;
    // Written through a mapping after the last close: nobody is left to tell of a failure
    // but standard error, and the copy stays to be sent at the next close or at unmount.
    if (file->opens == 0 && file->dirty && !file->remote.empty()) Send(*file);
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
      if (IsReadOnly(node.entry)) throw FsError{EACCES, {}};
      file = CopyFor(node.dos, node.entry);
    }
    if (size == 0) {
      if (file->present && file->Length() == 0) return 0;
      file->Reopen(true);
      file->present = true;
    } else {
      Fetch(*file);
      if (file->Length() == size) return 0;
      if (::ftruncate(file->fd(), size) != 0)
        throw FsError{EIO, "Cannot truncate the cached copy: " + std::string(std::strerror(errno))};
    }
    file->dirty = true;
    // A truncate by name has no close to send the file at.
    if (file->opens == 0 && !file->remote.empty()) Send(*file);
    return 0;
  });
}

int PalmtopFs::Unlink(const std::string& path) {
  return Guard("delete", path, [&] {
    const Node node = Resolve(path);
    if (node.kind != Node::kEntry) throw FsError{EPERM, {}};
    if (node.IsDirectory()) throw FsError{EISDIR, {}};
    if (IsReadOnly(node.entry)) throw FsError{EACCES, {}};
    const bool gone = link_.Run([&](filer::TFiler& filer) { return filer.DeleteEntry(node.dos); });
    listings_.Drop(node.parent);
    cache_.Forget(node.dos);
    if (!gone) throw FsError{EIO, "the palmtop did not delete the file"};
    return 0;
  });
}

int PalmtopFs::MakeDir(const std::string& path) {
  return Guard("make directory", path, [&] {
    const auto [dir, name] = ResolveParent(path);
    const std::string dos_name = CheckedNewName(name);
    if (FindIn(dir, dos_name, nullptr)) throw FsError{EEXIST, {}};
    const std::string remote = dir + dos_name;
    const bool made = link_.Run([&](filer::TFiler& filer) { return filer.MakeDirectory(remote); });
    listings_.Drop(dir);
    if (!made) throw FsError{EIO, "the palmtop did not make the directory"};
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
    const Listing& inside = List(dir);
    if (!inside.entries.empty() || inside.not_shown > 0) throw FsError{ENOTEMPTY, {}};
    const bool gone = link_.Run([&](filer::TFiler& filer) { return filer.DeleteEntry(node.dos); });
    listings_.Drop(node.parent);
    listings_.DropTree(dir);
    if (!gone) throw FsError{EIO, "the palmtop did not remove the directory"};
    return 0;
  });
}

int PalmtopFs::Rename(const std::string& from, const std::string& to, unsigned flags) {
  return Guard("rename", from, [&] {
    if (flags & RENAME_EXCHANGE) throw FsError{EINVAL, {}};
    const Node source = Resolve(from);
    if (source.kind != Node::kEntry) throw FsError{EBUSY, {}};
    if (source.IsDirectory())
      throw FsError{ENOSYS, "a directory cannot be renamed: the link has no request for it"};
    const auto [dir, name] = ResolveParent(to);
    const std::string target = dir + CheckedNewName(name);
    if (target == source.dos) return 0;  // the same name to DOS
    filer::TFileObject existing;
    if (FindIn(dir, filer::RemoteBaseName(target), &existing)) {
      if (IsDirectory(existing)) throw FsError{EISDIR, {}};
      if (flags & RENAME_NOREPLACE) throw FsError{EEXIST, {}};
      if (IsReadOnly(existing)) throw FsError{EACCES, {}};
    }
    // The old name is deleted at the end, which the palmtop refuses for a read-only file.
    if (IsReadOnly(source.entry)) throw FsError{EACCES, {}};

    // Copy on the palmtop through the cache, then delete the old name.
    std::shared_ptr<CachedFile> file = CopyFor(source.dos, source.entry);
    Fetch(*file);
    cache_.Move(source.dos, target);
    try {
      Send(*file);
    } catch (...) {
      cache_.Move(target, source.dos);
      throw;
    }
    const bool gone =
        link_.Run([&](filer::TFiler& filer) { return filer.DeleteEntry(source.dos); });
    listings_.Drop(source.parent);
    if (!gone)
      throw FsError{EIO, "copied to " + target + ", but the palmtop did not delete the old name"};
    return 0;
  });
}

int PalmtopFs::ChangeMode(const std::string& path, mode_t mode) {
  return Guard("change mode of", path, [&] {
    const Node node = Resolve(path);
    const mode_t shown = node.kind == Node::kEntry ? EntryMode(node.entry) : kDirectoryMode;
    return (mode & 07777) == shown ? 0 : -EPERM;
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
    std::shared_ptr<CachedFile> file;
    if (fh && handles_.count(*fh)) {
      file = HandleOf(*fh).file;
    } else {
      const Node node = Resolve(path);
      if (node.IsDirectory() || !IsNow(times)) return -EPERM;
      if (IsReadOnly(node.entry)) throw FsError{EACCES, {}};
      file = CopyFor(node.dos, node.entry);
    }
    if (!IsNow(times)) return -EPERM;
    // The file is dated when the palmtop writes it: "now" is a fresh write.
    Fetch(*file);
    file->dirty = true;
    if (file->opens == 0 && !file->remote.empty()) Send(*file);
    return 0;
  });
}

bool PalmtopFs::Shutdown() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (shut_down_) return shutdown_ok_;
  shut_down_ = true;
  bool ok = true;
  for (const auto& [remote, file] : cache_.Dirty()) {
    try {
      Send(*file);
    } catch (const FsError& e) {
      Tell("send", remote, e.message);
      ok = false;
    } catch (const std::exception& e) {
      Tell("send", remote, e.what());
      ok = false;
    }
  }
  try {
    link_.Close();
  } catch (const std::exception& e) {
    Tell("goodbye on", "the link", e.what());
    ok = false;
  }
  shutdown_ok_ = ok;
  return ok;
}

}  // namespace mount
