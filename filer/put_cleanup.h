// What is done with the palmtop's file after a put that failed. The palmtop's reply to
// the open-for-writing carries no outcome the client reads, so a failed put may have
// emptied and half-filled the file, or never touched it (an open the palmtop refused).
// The file is removed only on positive evidence that this put changed it: a listing taken
// after the failure that differs from the one taken before the put began (size or date),
// or a file that was not there before. An untouched earlier file is left as it was.
// Every put path (the command line, the batch runner and so sync, the window, the mount)
// cleans up through CleanUpFailedPut.
#pragma once

#include <cstdint>
#include <string>

#include "file_object.h"

namespace filer {

class TFiler;

// The palmtop's entry under a put's remote name before the put began.
struct RemoteBefore {
  bool existed = false;
  uint32_t size = 0;
  uint32_t date_time = 0;

  // From a listing's entry of that name; null: no such file.
  static RemoteBefore Of(const TFileObject* entry);
};

// One search for remote_path, before a put of it begins (for a caller that holds no
// listing of its directory). Raises as ReadDirectory does.
RemoteBefore LookBeforePut(TFiler& filer, const std::string& remote_path);

enum class PutCleanUp {
  kRemoved,     // changed by the put, and removed
  kUnchanged,   // listed as before the put: left as it was
  kNoFile,      // nothing of that name is there
  kStillThere,  // changed by the put, and the palmtop did not remove it
  kUnknown,     // the link failed while looking: nothing was removed
};

struct PutCleanUpResult {
  PutCleanUp outcome = PutCleanUp::kUnknown;
  // For the user, after the failure's own words: "no incomplete file is left on the
  // palmtop", "C:\KEEP.TXT on the palmtop is unchanged", ...
  std::string words;
};

// After a put of remote_path that did not succeed: closes what it left open on the
// palmtop, lists remote_path, and removes it only when the listing shows it changed since
// before. Raises nothing: a failure of the link (or a stop) gives kUnknown.
PutCleanUpResult CleanUpFailedPut(TFiler& filer, const std::string& remote_path,
                                  const RemoteBefore& before);

}  // namespace filer
