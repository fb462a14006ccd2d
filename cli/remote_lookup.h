// Looks a remote file or directory up through the directory search. The palmtop's
// replies to open, delete and make-directory requests carry no outcome the client reads,
// so get, put, rm and mkdir check the entry itself, before or after their request, rather
// than report success for a file that is not there.
#pragma once

#include <string>

#include "filer.h"

namespace cli {

struct RemoteLookup {
  filer::TFileList entries;  // what the search for the path delivered

  bool Found() const { return !entries.empty(); }
  bool Single() const { return entries.size() == 1; }
  bool IsDirectory() const {
    return Single() && entries[0].Object.Attributes().Contains(filer::TFileAttr::ftDirectory);
  }
  bool IsFile() const { return Single() && !IsDirectory(); }
};

// Searches for path itself (no mask is added). Raises as ReadDirectory does.
RemoteLookup LookUp(filer::TFiler& filer, const std::string& path);

}  // namespace cli
