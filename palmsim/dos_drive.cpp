#include "dos_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "dos_names.h"
#include "dos_status.h"

namespace palmsim {

struct DosDrives::HostEntry {
  std::string dos_name;   // the name DOS sees (upper case)
  std::string host_name;  // the name in the host directory
  std::string real_path;  // where it leads (a link's target, already checked to be inside)
  bool is_link = false;
  struct stat st {};  // of real_path
  // An entry is looked at (lstat, and a link followed) only when a request needs it: an
  // open names one entry of a directory that may hold hundreds.
  enum class Seen { kNotYet, kVisible, kHidden } seen = Seen::kNotYet;
};

// A DOS path resolved up to its last part: the directories walked, each as its real host
// path, starting at the drive's root. It also keeps each host directory read on the way,
// so that one request reads a directory once however often its path passes through it
// ("SUB\..\SUB\..\X" would otherwise re-read the drive's root for every part).
struct DosDrives::Location {
  const std::string* root = nullptr;
  std::vector<std::string> dirs;
  std::string last;
  std::map<std::string, std::vector<HostEntry>> views;  // real path -> its entries
};

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view text, const filer::CodePageTable& page) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(filer::UpperByte(page, static_cast<uint8_t>(c)));
  return out;
}

bool RealPath(const std::string& path, std::string* real) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return false;
  *real = buffer;
  return true;
}

// True when path (a real path) is the root or lies below it.
bool Inside(const std::string& root, const std::string& path) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

DosEntry EntryOf(std::string name, const struct stat& st) {
  DosEntry entry;
  entry.name = std::move(name);
  entry.date_time = DosDateTime(st.st_mtime);
  if (S_ISDIR(st.st_mode)) {
    entry.attr = 0x10;
  } else {
    entry.attr = 0x20;
    if ((st.st_mode & S_IWUSR) == 0) entry.attr |= 0x01;
    entry.size = st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX
                                                             : static_cast<uint32_t>(st.st_size);
  }
  return entry;
}

bool ReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

}  // namespace

DosDrives::DosDrives(const std::map<char, std::string>& drives, int code_page) {
  page_ = filer::FindCodePageTable(code_page);
  if (!page_) throw std::invalid_argument("no code page " + std::to_string(code_page));
  for (const auto& [letter, dir] : drives) {
    const char upper = Upper(letter);
    if (upper < 'A' || upper > 'F') {
      throw std::invalid_argument(std::string("drive letter must be A to F: ") + letter);
    }
    std::string real;
    struct stat st {};
    if (!RealPath(dir, &real) || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      throw std::runtime_error("not a directory: " + dir);
    }
    roots_[upper] = real;
  }
}

std::vector<DosDrives::HostEntry> DosDrives::View(const std::string& dir) const {
  std::vector<HostEntry> entries;
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return entries;
  while (const dirent* item = ::readdir(stream)) {
    const std::string_view name = item->d_name;
    std::string dos_name;
    if (name == "." || name == ".." || !HostNameToDos(name, *page_, &dos_name) ||
        !FitsDos83(dos_name, *page_))
      continue;
    HostEntry entry;
    entry.host_name = std::string(name);
    entry.dos_name = UpperCase(dos_name, *page_);
    entry.real_path = dir + "/" + entry.host_name;
    entries.push_back(std::move(entry));
  }
  ::closedir(stream);
  // Two host names differing only in case are one DOS name: the first in byte order that
  // DOS sees wins (see Visible).
  std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) {
    return a.dos_name != b.dos_name ? a.dos_name < b.dos_name : a.host_name < b.host_name;
  });
  return entries;
}

bool DosDrives::Visible(const std::string& root, HostEntry* entry) const {
  if (entry->seen != HostEntry::Seen::kNotYet) return entry->seen == HostEntry::Seen::kVisible;
  entry->seen = HostEntry::Seen::kHidden;
  struct stat link_st {};
  if (::lstat(entry->real_path.c_str(), &link_st) != 0) return false;
  if (S_ISLNK(link_st.st_mode)) {
    // A link is seen only when it leads to something inside the drive.
    std::string target;
    if (!RealPath(entry->real_path, &target) || !Inside(root, target)) return false;
    entry->real_path = target;
    entry->is_link = true;
    if (::stat(target.c_str(), &entry->st) != 0) return false;
  } else {
    entry->st = link_st;
  }
  if (!S_ISDIR(entry->st.st_mode) && !S_ISREG(entry->st.st_mode)) return false;
  entry->seen = HostEntry::Seen::kVisible;
  return true;
}

std::vector<DosDrives::HostEntry>& DosDrives::CurrentView(Location* location) const {
  const std::string& dir = location->dirs.back();
  auto found = location->views.find(dir);
  if (found == location->views.end()) found = location->views.emplace(dir, View(dir)).first;
  return found->second;
}

bool DosDrives::Lookup(Location* location, const std::string& dos_name, HostEntry* entry) const {
  // Of the host names that are one DOS name, the upper-case one comes first in byte order:
  // when it is there and DOS sees it, it is the entry, and the directory is not read.
  const std::string& dir = location->dirs.back();
  if (location->views.find(dir) == location->views.end() && FitsDos83(dos_name, *page_)) {
    HostEntry exact;
    exact.dos_name = dos_name;
    exact.host_name = DosToHostName(dos_name, *page_);
    exact.real_path = dir + "/" + exact.host_name;
    if (Visible(*location->root, &exact)) {
      *entry = std::move(exact);
      return true;
    }
  }
  std::vector<HostEntry>& view = CurrentView(location);
  auto it = std::lower_bound(
      view.begin(), view.end(), dos_name,
      [](const HostEntry& a, const std::string& name) { return a.dos_name < name; });
  for (; it != view.end() && it->dos_name == dos_name; ++it) {
    if (Visible(*location->root, &*it)) {
      *entry = *it;
      return true;
    }
  }
  return false;
}

uint8_t DosDrives::Locate(std::string_view dos_path, Location* location) const {
  if (dos_path.size() < 2 || dos_path[1] != ':') return kDosInvalidDrive;
  const auto drive = roots_.find(Upper(dos_path[0]));
  if (drive == roots_.end()) return kDosInvalidDrive;
  location->root = &drive->second;
  location->dirs.assign(1, drive->second);

  std::string_view rest = dos_path.substr(2);
  if (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
  for (;;) {
    const size_t slash = rest.find('\\');
    if (slash == std::string_view::npos) break;
    const std::string_view part = rest.substr(0, slash);
    rest.remove_prefix(slash + 1);
    if (part == ".") continue;
    if (part == "..") {
      if (location->dirs.size() == 1) return kDosPathNotFound;  // the root has no parent
      location->dirs.pop_back();
      continue;
    }
    std::string dos_name;
    HostEntry entry;
    if (!NormalizeDosName(part, &dos_name, *page_) || !Lookup(location, dos_name, &entry) ||
        !S_ISDIR(entry.st.st_mode)) {
      return kDosPathNotFound;
    }
    location->dirs.push_back(entry.real_path);
  }
  location->last = std::string(rest);
  return kDosOk;
}

uint8_t DosDrives::Find(std::string_view dos_path, std::vector<DosEntry>* entries) const {
  entries->clear();
  Location location;
  if (const uint8_t status = Locate(dos_path, &location)) return status;
  const std::string& pattern = location.last;
  if (!ValidPattern(pattern)) return kDosPathNotFound;

  const auto& dirs = location.dirs;
  if (dirs.size() > 1) {
    struct stat st {};
    if (MatchesPattern(pattern, ".") && ::stat(dirs.back().c_str(), &st) == 0) {
      entries->push_back(EntryOf(".", st));
    }
    if (MatchesPattern(pattern, "..") && ::stat(dirs[dirs.size() - 2].c_str(), &st) == 0) {
      entries->push_back(EntryOf("..", st));
    }
  }
  const std::string* last_name = nullptr;  // the DOS name listed last: each is listed once
  for (HostEntry& entry : CurrentView(&location)) {
    if (last_name && *last_name == entry.dos_name) continue;
    if (!MatchesPattern(pattern, entry.dos_name, *page_) || !Visible(*location.root, &entry))
      continue;
    entries->push_back(EntryOf(entry.dos_name, entry.st));
    last_name = &entry.dos_name;
  }
  return entries->empty() ? kDosNoMoreFiles : kDosOk;
}

uint8_t DosDrives::LocateName(std::string_view dos_path, Location* location,
                              std::string* dos_name) const {
  if (const uint8_t status = Locate(dos_path, location)) return status;
  return NormalizeDosName(location->last, dos_name, *page_) ? kDosOk : kDosPathNotFound;
}

uint8_t DosDrives::OpenRead(std::string_view dos_path, int* fd) const {
  Location location;
  std::string dos_name;
  if (const uint8_t status = LocateName(dos_path, &location, &dos_name)) return status;
  HostEntry entry;
  if (!Lookup(&location, dos_name, &entry)) return kDosFileNotFound;
  if (S_ISDIR(entry.st.st_mode)) return kDosAccessDenied;
  *fd = ::open(entry.real_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  return *fd < 0 ? kDosAccessDenied : kDosOk;
}

uint8_t DosDrives::CreateFile(std::string_view dos_path, int* fd) const {
  Location location;
  std::string dos_name;
  if (const uint8_t status = LocateName(dos_path, &location, &dos_name)) return status;
  HostEntry entry;
  if (Lookup(&location, dos_name, &entry)) {
    if (S_ISDIR(entry.st.st_mode) || ReadOnly(entry.st)) return kDosAccessDenied;
    *fd = ::open(entry.real_path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  } else {
    // O_EXCL with O_NOFOLLOW: a host entry DOS does not see (a link leading out of the
    // drive, a device) keeps its name and is never written through.
    const std::string path = location.dirs.back() + "/" + DosToHostName(dos_name, *page_);
    *fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  return *fd < 0 ? kDosAccessDenied : kDosOk;
}

uint8_t DosDrives::Delete(std::string_view dos_path) const {
  Location location;
  std::string dos_name;
  if (const uint8_t status = LocateName(dos_path, &location, &dos_name)) return status;
  HostEntry entry;
  if (!Lookup(&location, dos_name, &entry)) return kDosFileNotFound;
  const std::string path = location.dirs.back() + "/" + entry.host_name;
  int result = 0;
  if (entry.is_link) {
    result = ::unlink(path.c_str());  // the link goes, never what it leads to
  } else if (S_ISDIR(entry.st.st_mode)) {
    result = ::rmdir(path.c_str());
  } else {
    if (ReadOnly(entry.st)) return kDosAccessDenied;
    result = ::unlink(path.c_str());
  }
  return result == 0 ? kDosOk : kDosAccessDenied;
}

uint8_t DosDrives::MakeDir(std::string_view dos_path) const {
  Location location;
  std::string dos_name;
  if (const uint8_t status = LocateName(dos_path, &location, &dos_name)) return status;
  HostEntry entry;
  if (Lookup(&location, dos_name, &entry)) return kDosAccessDenied;
  const std::string path = location.dirs.back() + "/" + DosToHostName(dos_name, *page_);
  return ::mkdir(path.c_str(), 0777) == 0 ? kDosOk : kDosAccessDenied;
}

}  // namespace palmsim
