/*
 * Keeps local copies of remote files in one folder per device, and keeps unsent edits there across
 * restarts. Each copy has a decimal number as its name; an edit that must survive also has a
 * marker file beside it, which records where it belongs. FileCache maps remote paths to shared
 * CachedFile objects, and their pending_ flag decides whether the copy stays on disk when the
 * object goes. The constructor locks the device folder, rebuilds the map from the markers and
 * removes leftovers before new numbers are given out.
 */
#include "file_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>

#include "exceptions.h"
#include "line_escape.h"
#include "state_folder.h"

namespace mount {
namespace {

// Version 2 escapes the path and the name (line_escape.h); version 1, which earlier mounts
// wrote, held them raw, so a name with a line end spans lines there.
constexpr const char* kMarkerHeader = "parlane-mount pending 2";
constexpr const char* kOldMarkerHeader = "parlane-mount pending 1";
constexpr const char* kMarkerEnd = ".pending";

// The message is built from errno, so this must be called before another system call can change
// it.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw filer::EInOutError(what + " " + path + ": " + std::strerror(errno));
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The copies' own names are decimal numbers.
bool IsCopyName(const std::string& name) {
  // At most 19 digits are accepted, which fits 64 bits, so the stoull calls on these names cannot
  // overflow.
  return !name.empty() && name.size() < 20 &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A folder that cannot be opened gives an empty list, so ListPending passes over plain files among
// the device folders. The order is that of text: 10 comes before 9.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// What a marker file says. Without a base the file was created on this side; sending_since is
// empty unless a send had begun when the marker was written.
struct Marker {
  std::string remote, name;
  std::optional<std::pair<int64_t, uint32_t>> base;
  std::optional<int64_t> sending_since;
};

std::string FormatMarker(const CachedFile& file, bool sending) {
  std::string text = std::string(kMarkerHeader) + "\nremote\t" + EscapeField(file.remote) +
                     "\nname\t" + EscapeField(file.name) + "\nbase\t";
  text += file.base ? std::to_string(file.base->first) + "\t" + std::to_string(file.base->second)
                    : std::string("-");
  text += "\nsending\t" + (sending ? std::to_string(std::time(nullptr)) : std::string("-")) + "\n";
  return text;
}

// The base and sending lines, the same in both versions.
bool ReadNumbers(const std::string& key, const std::string& value, Marker* marker) {
  // stoll and stoul throw on text that is not a number or is out of range. Turned into false, that
  // rejects one damaged marker instead of ending the whole start.
  try {
    if (key == "base" && value != "-") {
      const size_t split = value.find('\t');
      if (split == std::string::npos) return false;
      marker->base = std::make_pair(static_cast<int64_t>(std::stoll(value.substr(0, split))),
                                    static_cast<uint32_t>(std::stoul(value.substr(split + 1))));
    } else if (key == "sending" && value != "-") {
      marker->sending_since = std::stoll(value);
    }
  } catch (const std::exception&) {
    return false;
  }
  // A "-" and an unknown key also end here: they set nothing, and the marker is still accepted.
  return true;
}

bool IsRemotePath(const std::string& path) {
  return path.size() > 3 && path[1] == ':' && path[2] == '\\';
}

// Version 1: the lines come in a fixed order, so the raw name is everything between
// "name" and the last "base" line (after which only numbers follow).
std::optional<Marker> ReadOldMarker(const std::string& text) {
  const std::string name_key = "\nname\t", base_key = "\nbase\t";
  const std::string remote_key = std::string(kOldMarkerHeader) + "\nremote\t";
  if (text.compare(0, remote_key.size(), remote_key) != 0) return std::nullopt;
  const size_t name_at = text.find(name_key, remote_key.size());
  const size_t base_at = text.rfind(base_key);
  if (name_at == std::string::npos || base_at == std::string::npos || base_at < name_at)
    return std::nullopt;
  Marker marker;
  marker.remote = text.substr(remote_key.size(), name_at - remote_key.size());
  marker.name = text.substr(name_at + name_key.size(), base_at - name_at - name_key.size());
  if (!IsRemotePath(marker.remote)) return std::nullopt;
  // The + 1 steps over the line end that base_key begins with. Otherwise the first line read would
  // be empty, have no tab and reject the marker.
  std::istringstream in(text.substr(base_at + 1));
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos ||
        !ReadNumbers(line.substr(0, tab), line.substr(tab + 1), &marker))
      return std::nullopt;
  }
  return marker;
}

std::optional<Marker> ReadMarker(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, &text)) return std::nullopt;
  if (text.compare(0, std::strlen(kOldMarkerHeader), kOldMarkerHeader) == 0)
    return ReadOldMarker(text);
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kMarkerHeader) return std::nullopt;
  Marker marker;
  bool has_remote = false;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, tab), value = line.substr(tab + 1);
    if (key == "remote") {
      if (!UnescapeField(value, &marker.remote)) return std::nullopt;
      has_remote = IsRemotePath(marker.remote);
    } else if (key == "name") {
      if (!UnescapeField(value, &marker.name)) return std::nullopt;
    } else if (!ReadNumbers(key, value, &marker)) {
      return std::nullopt;
    }
  }
  // The remote path is the key in the map, so a marker without a usable one is rejected; a missing
  // name is let through and stays empty.
  if (!has_remote) return std::nullopt;
  return marker;
}

}  // namespace

CachedFile::CachedFile(std::string remote_path, std::string local_path)
    : remote(std::move(remote_path)), local(std::move(local_path)) {}

CachedFile::~CachedFile() {
  if (fd_ >= 0) ::close(fd_);
  // The copy is removed when the last holder lets go, unless it is pending; then it stays for the
  // next start to pick up.
  if (!pending_) ::unlink(local.c_str());
}

// Without truncate the bytes stay, as the recovery of a pending copy needs. If the open fails, fd_
// is left at -1, so the destructor does not close the old descriptor a second time.
void CachedFile::Reopen(bool truncate) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(local.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0600);
  if (fd_ < 0) Fail("Cannot open the cached copy", local);
}

// pwrite may take only part of the data, so the loop goes on from there: after 1000 of 4096 bytes
// it continues at offset + 1000. A failure can leave the first part written.
void CachedFile::WriteAt(const uint8_t* data, size_t count, int64_t offset) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, data + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("Cannot write the cached copy", local);
    done += static_cast<size_t>(n);
  }
}

// The object stays in the map without a descriptor, so it needs Reopen before it is written again,
// and Length raises until then.
void CachedFile::Evict() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(local.c_str());
  present = false;
}

int64_t CachedFile::Length() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) Fail("Cannot read the size of the cached copy", local);
  return st.st_size;
}

timespec CachedFile::ModifiedAt() const {
  struct stat st;
  // Unlike Length, this does not raise: a copy that is not open has the time 0.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return timespec{0, 0};
  return st.st_mtim;
}

FileCache::FileCache(std::string device_folder, int64_t cache_size)
    : folder_(device_folder + "/files"), cache_size_(cache_size) {
  MakePrivateFolder(device_folder);
  const std::string lock = device_folder + "/lock";
  lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) Fail("Cannot open", lock);
  // The lock comes before the clean-up below, which would otherwise delete copies a running mount
  // is using. The descriptor is closed by hand because a constructor that throws does not run its
  // destructor.
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd_);
    throw filer::EInOutError("Another parlane-mount serves this device (its state folder " +
                             device_folder + " is in use)");
  }
  MakePrivateFolder(folder_);
  // What an earlier mount left: pending copies are taken, everything else goes.
  std::vector<std::string> names = NamesIn(folder_);
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (!EndsWith(name, kMarkerEnd)) continue;
    const std::string copy = name.substr(0, name.size() - std::strlen(kMarkerEnd));
    const std::optional<Marker> marker = ReadMarker(folder_ + "/" + name);
    struct stat st;
    // lstat does not follow a symbolic link, so a link in place of the copy is rejected as not a
    // regular file. Of two markers for one remote path the first in name order is taken.
    if (!IsCopyName(copy) || !marker || ::lstat((folder_ + "/" + copy).c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode) || files_.count(marker->remote)) {
      // Unreadable, or its copy is gone: nothing can be sent from it, but it is left for
      // the user to look at rather than removed.
      continue;
    }
    auto file = std::make_shared<CachedFile>(marker->remote, folder_ + "/" + copy);
    // Set before Reopen, which can raise: the destructor would otherwise delete the unsent edit.
    file->pending_ = true;
    file->name = marker->name;
    file->base = marker->base;
    file->sending_since = marker->sending_since;
    file->created = !marker->base;
    file->dirty = true;
    file->Reopen(false);
    file->present = true;
    files_[marker->remote] = file;
    kept.push_back(copy);
    kept.push_back(name);
    // Get counts up before it names a copy, so keeping the highest number found here stops a new
    // copy from taking an old one's name: after 7 comes 8.
    next_ = std::max<uint64_t>(next_, std::stoull(copy));
  }
  for (const std::string& name : names) {
    if (std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
    const std::string path = folder_ + "/" + name;
    if (EndsWith(name, kMarkerEnd)) {
      const std::string copy = name.substr(0, name.size() - std::strlen(kMarkerEnd));
      if (IsCopyName(copy)) next_ = std::max<uint64_t>(next_, std::stoull(copy));
      continue;  // a marker that could not be taken stays (see above)
    }
    // A copy whose marker was rejected stays with it, and its number stays reserved.
    const bool marked = std::find(names.begin(), names.end(), name + kMarkerEnd) != names.end();
    if (marked) {
      if (IsCopyName(name)) next_ = std::max<uint64_t>(next_, std::stoull(name));
      continue;
    }
    ::unlink(path.c_str());  // a clean copy or a cut-off receive of a killed mount
  }
}

FileCache::~FileCache() {
  // Dropping the files deletes the clean copies that have no other holder, and that must happen
  // while the folder is still locked.
  files_.clear();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::shared_ptr<CachedFile> FileCache::Find(const std::string& remote) const {
  const auto it = files_.find(remote);
  return it == files_.end() ? nullptr : it->second;
}

std::shared_ptr<CachedFile> FileCache::Get(const std::string& remote) {
  // The reference points into the map, so a new path gets its entry here and the next line fills
  // it. No file is made on disk yet; that takes a Reopen.
  std::shared_ptr<CachedFile>& file = files_[remote];
  if (!file) file = std::make_shared<CachedFile>(remote, folder_ + "/" + std::to_string(++next_));
  Touch(*file);
  return file;
}

void FileCache::Forget(const std::string& remote) {
  const auto it = files_.find(remote);
  if (it == files_.end()) return;
  // Dropping the marker gives up an unsent edit: the copy is deleted once its last holder lets go.
  // The emptied remote tells such a holder that the file has left the map.
  ClearPending(*it->second);
  it->second->remote.clear();
  files_.erase(it);
}

void FileCache::Move(const std::string& from, const std::string& to) {
  const auto it = files_.find(from);
  if (it == files_.end()) return;
  std::shared_ptr<CachedFile> file = it->second;
  files_.erase(it);
  // The entry for from is already out of the map, so a move onto the same path does not forget the
  // file being moved.
  Forget(to);
  file->remote = to;
  files_[to] = file;
  // The marker on disk still names the old path, and after a restart the edit would go there.
  if (file->pending_) MarkPending(*file, false);
}

// Unlike Forget, this leaves marker and pending_ alone: a pending copy stays on disk and a later
// start takes it up again, while this mount no longer counts it as dirty.
void FileCache::SetAside(const std::string& remote) {
  const auto it = files_.find(remote);
  if (it == files_.end()) return;
  it->second->remote.clear();
  it->second->dirty = false;
  files_.erase(it);
}

std::map<std::string, std::shared_ptr<CachedFile>> FileCache::Dirty() const {
  std::map<std::string, std::shared_ptr<CachedFile>> dirty;
  for (const auto& [remote, file] : files_) {
    if (file->dirty) dirty[remote] = file;
  }
  return dirty;
}

std::vector<std::shared_ptr<CachedFile>> FileCache::FilesIn(const std::string& dir) const {
  std::vector<std::shared_ptr<CachedFile>> found;
  for (auto it = files_.lower_bound(dir); it != files_.end(); ++it) {
    if (it->first.compare(0, dir.size(), dir) != 0) break;
    if (it->first.find('\\', dir.size()) == std::string::npos) found.push_back(it->second);
  }
  return found;
}

std::vector<std::shared_ptr<CachedFile>> FileCache::CreatedIn(const std::string& dir) const {
  std::vector<std::shared_ptr<CachedFile>> found;
  for (auto& file : FilesIn(dir)) {
    // FilesIn returned its own vector, so moving out of it leaves the map's pointers intact.
    if (file->created) found.push_back(std::move(file));
  }
  return found;
}

std::vector<std::string> FileCache::UncheckedDirectories() const {
  std::vector<std::string> dirs;
  for (const auto& [remote, file] : files_) {
    if (!file->unchecked) continue;
    const std::string dir = remote.substr(0, remote.rfind('\\') + 1);
    // The whole list is searched because files of one directory need not be neighbours in the map:
    // C:\A\B\X sorts between C:\A\A and C:\A\C.
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  return dirs;
}

void FileCache::MarkPending(CachedFile& file, bool sending) {
  // A send begins at a close, an fsync or a retry: from then on the edit counts as kept, so
  // the copy's bytes go to the disk before the marker that names them is trusted.
  if (sending && file.fd() >= 0 && ::fsync(file.fd()) != 0) Fail("Cannot write out", file.local);
  // A marker replaced (rather than first written) may guard an edit already acknowledged.
  ReplaceFile(file.marker(), FormatMarker(file, sending), sending || file.pending_);
  // Set last, so a failed fsync does not leave a file counted as pending that has no marker.
  file.pending_ = true;
}

// The copy itself stays, but from here on it goes with its object and can be evicted.
void FileCache::ClearPending(CachedFile& file) {
  if (!file.pending_) return;
  ::unlink(file.marker().c_str());
  file.pending_ = false;
}

void FileCache::Evict() {
  int64_t held = 0;
  std::vector<CachedFile*> clean;
  for (const auto& [remote, file] : files_) {
    if (!file->present) continue;
    struct stat st;
    // Dirty and open copies count towards the total although they cannot be evicted, so it may
    // stay above cache_size_.
    if (file->fd() >= 0 && ::fstat(file->fd(), &st) == 0) held += st.st_size;
    if (!file->dirty && !file->pending_ && file->opens == 0) clean.push_back(file.get());
  }
  if (held <= cache_size_) return;
  std::sort(clean.begin(), clean.end(),
            [](const CachedFile* a, const CachedFile* b) { return a->used < b->used; });
  // Least recently used go first. With a limit of 10, 14 held and clean copies of 3 and 2, both
  // go: 14, 11, 9.
  for (CachedFile* file : clean) {
    if (held <= cache_size_) break;
    // The length must be read first, since Evict closes the descriptor it comes from.
    held -= file->Length();
    file->Evict();
  }
}

// Reads the folders alone and takes no lock, so it also works beside a running mount. A marker
// that cannot be read is still listed, with its device and copy but no remote path or name.
std::vector<PendingFile> FileCache::ListPending(const std::string& state_folder) {
  std::vector<PendingFile> pending;
  for (const std::string& device : NamesIn(state_folder)) {
    const std::string files = state_folder + "/" + device + "/files";
    for (const std::string& name : NamesIn(files)) {
      if (!EndsWith(name, kMarkerEnd)) continue;
      const std::string copy = files + "/" + name.substr(0, name.size() - std::strlen(kMarkerEnd));
      PendingFile file;
      file.device = device;
      file.copy = copy;
      struct stat st;
      if (::lstat(copy.c_str(), &st) == 0) file.bytes = st.st_size;
      if (const std::optional<Marker> marker = ReadMarker(files + "/" + name)) {
        file.remote = marker->remote;
        file.name = marker->name;
      }
      pending.push_back(std::move(file));
    }
  }
  return pending;
}

}  // namespace mount
