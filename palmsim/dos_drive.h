// The drives the far end serves: each drive letter maps to a host directory, and every
// DOS path is resolved inside its drive's directory only. ".." stops at the drive's root,
// and host entries DOS cannot see (names that do not fit 8.3, links that leave the drive,
// devices) are neither listed nor reachable. Results are DOS status numbers (dos_status.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "code_page_tables.h"

namespace palmsim {

// One entry of a directory search, as the entry record carries it.
struct DosEntry {
  std::string name;        // 8.3, upper case, or "." / ".."
  uint8_t attr = 0;        // 0x10 directory; 0x20 file, plus 0x01 without write permission
  uint32_t date_time = 0;  // DOS packed date (high half) and time (low half) of the mtime
  uint32_t size = 0;       // bytes; 0 for directories
};

class DosDrives {
 public:
  // letter ('A'..'F', either case) -> host directory; code_page: the page DOS keeps names
  // in, through which the host's UTF-8 names are seen (a host name the page cannot hold is
  // not seen) and new names are made. Raises std::invalid_argument for another letter or
  // an unknown page, and std::runtime_error for a directory that does not exist.
  explicit DosDrives(const std::map<char, std::string>& drives, int code_page = 437);

  // Every entry matching the path's last part (a name or a wildcard pattern), "." and ".."
  // first below a drive root, then by name. 0, or 15, 3, 18 (nothing matched).
  uint8_t Find(std::string_view dos_path, std::vector<DosEntry>* entries) const;
  // Opens an existing file for reading; *fd belongs to the caller. 0, or 15, 3, 2, 5.
  uint8_t OpenRead(std::string_view dos_path, int* fd) const;
  // Creates a file, or empties an existing one, for writing; a new file gets the name DOS
  // would give it. 0, or 15, 3, 5 (read-only file, directory, name held by a hidden entry).
  uint8_t CreateFile(std::string_view dos_path, int* fd) const;
  // Deletes a file or an empty directory. 0, or 15, 3, 2, 5.
  uint8_t Delete(std::string_view dos_path) const;
  // Creates a directory under the name DOS would give it. 0, or 15, 3, 5.
  uint8_t MakeDir(std::string_view dos_path) const;

 private:
  struct HostEntry;
  struct Location;

  uint8_t Locate(std::string_view dos_path, Location* location) const;
  // Locate, and the last part of the path as the name DOS would make of it.
  uint8_t LocateName(std::string_view dos_path, Location* location, std::string* dos_name) const;
  // The entries of a host directory whose names fit 8.3, sorted by DOS name and then by
  // host name, none of them looked at yet.
  std::vector<HostEntry> View(const std::string& dir) const;
  // The view of the location's last directory, read on first use by this location.
  std::vector<HostEntry>& CurrentView(Location* location) const;
  // Looks at an entry of a view (once): false when DOS does not see it (a link leading out
  // of the drive, a device, an entry gone meanwhile).
  bool Visible(const std::string& root, HostEntry* entry) const;
  bool Lookup(Location* location, const std::string& dos_name, HostEntry* entry) const;

  std::map<char, std::string> roots_;  // drive letter -> real path of its directory
  const filer::CodePageTable* page_ = nullptr;
};

}  // namespace palmsim
