/*
 * Judges a finished directory search by its two DOS statuses and the entries it added, returning
 * quietly when the answer holds and throwing ESearchFailed when it does not. CheckSearchAnswer
 * lets the statuses decide when nothing was delivered, and the "." entry when something was.
 * RequireListedEntries is stricter, for a directory already known to exist.
 */
#include "search_check.h"

#include "local_name.h"
#include "remote_path.h"

namespace filer {
namespace {

constexpr uint16_t kDosFileNotFound = 2;
constexpr uint16_t kDosPathNotFound = 3;
constexpr uint16_t kDosInvalidDrive = 15;
constexpr uint16_t kDosNoMoreFiles = 18;

// Only the exact mask "*.*" counts: "*.TXT" is handled like a single name, since its answer need
// not hold ".".
bool IsListing(const std::string& path) { return RemoteBaseName(path) == "*.*"; }

// The directory a search path reads, as a message shows it: "C:\DATA\" for
// "C:\DATA\*.*", the path itself for a name.
std::string ShownDirectory(const std::string& path) {
  return Printable(IsListing(path) ? RemoteParent(path) : path);
}

bool SaysFailure(uint16_t status, bool not_found_is_an_answer) {
  if (status == 0 || status == kDosNoMoreFiles) return false;
  return !(not_found_is_an_answer && (status == kDosFileNotFound || status == kDosPathNotFound));
}

}  // namespace

ESearchFailed::ESearchFailed(const std::string& shown_dir, const std::string& why, uint16_t status)
    : EFilerException("Couldn't list " + shown_dir + ": " + why), why_(why), status_(status) {}

std::string DosErrorText(uint16_t status) {
  const char* text = nullptr;
  switch (status) {
    case 1:
      text = "the function is not carried out";
      break;
    case 2:
      text = "the file is not found";
      break;
    case 3:
      text = "the path is not found";
      break;
    case 4:
      text = "too many files are open";
      break;
    case 5:
      text = "access is denied";
      break;
    case 15:
      text = "the drive is not served";
      break;
    case 21:
      text = "the drive is not ready";
      break;
    case 29:
      text = "the palmtop could not write";
      break;
    case 30:
      text = "the palmtop could not read";
      break;
    case 31:
      text = "the drive failed";
      break;
    default:
      break;
  }
  const std::string number = "DOS error " + std::to_string(status);
  return text ? std::string(text) + " (" + number + ")" : number;
}

void CheckSearchAnswer(const std::string& path, const TFileList& list, size_t first,
                       uint16_t first_status, uint16_t end_status) {
  const bool listing = IsListing(path);
  const std::string dir = listing ? RemoteParent(path) : path;
  const bool root = IsRemoteDriveRoot(dir);
  // Entries before first were in the list already, so a size of first or less means this search
  // added nothing.
  if (list.size() <= first) {
    // Below a root, "not found" is the palmtop's answer that the name or directory is
    // not there; at a root a listing has no such answer to give.
    const bool not_found_is_an_answer = !(listing && root);
    // The find-first status is tested first, so it is the one reported when both tell of a
    // failure.
    for (const uint16_t status : {first_status, end_status}) {
      if (!SaysFailure(status, not_found_is_an_answer)) continue;
      // For "E:\*.*" dir is "E:\" and the message names "E:"; a shorter dir gets the general text.
      if (status == kDosInvalidDrive && dir.size() >= 2)
        throw ESearchFailed(ShownDirectory(path),
                            "the palmtop has no drive " + Printable(dir.substr(0, 2)), status);
      throw ESearchFailed(ShownDirectory(path), DosErrorText(status), status);
    }
    return;
  }
  // Once entries came, the statuses are not consulted. A root has no "." to look for, and neither
  // does a search for one name.
  if (!listing || root) return;
  for (size_t i = first; i < list.size(); ++i)
    if (list[i].Name == ".") return;
  throw ESearchFailed(ShownDirectory(path),
                      "the palmtop's listing of it holds no \".\", as every directory's does");
}

void RequireListedEntries(const std::string& dir, const TFileList& listing) {
  // CheckSearchAnswer accepts an empty answer under status 0 or 18, even below a root; here that
  // raises too, with status() left at 0.
  if (listing.empty())
    throw ESearchFailed(Printable(RemoteDirectory(dir)),
                        "the palmtop listed nothing in it, not even \".\"");
}

}  // namespace filer
