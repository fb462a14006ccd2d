// Temporary files of a receive in progress. Each is made exclusively under a hidden name
// of its own pattern (".NAME.parlane-NNNNNN.part") and kept locked (local::TryLock) for as long as
// its maker has it open, so that a later receive can tell a file whose maker was killed
// from one still being written, and remove the first kind.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace filer {

// Creates a fresh temporary file for base in dir with the given permissions (the umask
// applies), locked. Returns its descriptor and sets *path, or -1 with errno set.
int CreateTemporaryFile(const std::string& dir, const std::string& base, uint32_t mode,
                        std::string* path);

// Removes from dir every temporary file of this pattern that belongs to this user, that
// no process holds locked, and that has not changed for a minute (its maker is gone; the
// minute keeps a file that is still being created out of reach). Failures are ignored.
// While a StaleScanOnce lives on this thread, each directory is looked at once only.
void RemoveStaleTemporaryFiles(const std::string& dir);

// The scope of one run of many receives (a tree, a sync): the stale files of a directory
// are looked for at its first received file, not at every file (a whole directory read
// for each file of a big one). Scopes nest; the outermost one counts.
class StaleScanOnce {
 public:
  StaleScanOnce();
  ~StaleScanOnce();
  StaleScanOnce(const StaleScanOnce&) = delete;
  StaleScanOnce& operator=(const StaleScanOnce&) = delete;

  // True the first time dir is asked for within the scope (or with no scope at all).
  static bool FirstLookAt(const std::string& dir);

 private:
  std::set<std::string> scanned_;
  bool outermost_ = false;
};

// True when name has the pattern of the temporary files made here.
bool IsTemporaryFileName(const std::string& name);

}  // namespace filer
