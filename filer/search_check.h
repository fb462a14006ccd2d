// Whether the answer to a directory search can be believed. The palmtop's search replies
// carry a DOS status: a search that delivered nothing is an empty directory only when
// that status says so (0, or 18 "no more files"); any other status is a failed read (a
// drive not ready, a drive not served), which must never pass for an empty directory, or
// a synchronisation would take every file as deleted there. A directory below a drive
// root always lists "." and "..": a listing of one without "." is not a whole listing.
#pragma once

#include <cstdint>
#include <string>

#include "exceptions.h"
#include "file_object.h"

namespace filer {

// A directory search the palmtop could not carry out, or whose answer is not a listing.
// Its message: "Couldn't list C:\: the drive is not ready (DOS error 21)".
class ESearchFailed : public EFilerException {
 public:
  ESearchFailed(const std::string& shown_dir, const std::string& why, uint16_t status = 0);
  const std::string& why() const { return why_; }  // the part after the colon
  uint16_t status() const { return status_; }      // the DOS status, or 0

 private:
  std::string why_;
  uint16_t status_;
};

// "the drive is not ready (DOS error 21)", or "DOS error N" for a number not named here.
std::string DosErrorText(uint16_t status);

// Checks the answer to a search of path (a directory with a mask, or one name) that
// delivered the entries list[first..]: first_status is the find-first reply's status,
// end_status that of the reply that ended the search. Raises ESearchFailed when nothing
// was delivered under a status of failure (2 "file not found" and 3 "path not found" tell
// of a name or a directory below a root that is not there, which callers report), or when
// a listing ("*.*") of a directory below a root holds no ".".
void CheckSearchAnswer(const std::string& path, const TFileList& list, size_t first,
                       uint16_t first_status, uint16_t end_status);

// Raises ESearchFailed for the listing (with "*.*") of dir, a directory below a drive
// root that its parent lists, when the listing delivered nothing at all.
void RequireListedEntries(const std::string& dir, const TFileList& listing);

}  // namespace filer
