// The DOS name one local file or directory gets in a remote directory, found without
// reading the whole directory: DosNameMap's choice depends only on the entries named as
// the plain DOS name or as one of its BASE~N candidates, so those are all that is searched
// for. A name already in 8.3 form whose entry is free (or is the file it replaces) costs one
// search of that name; a name that gives way to BASE~N costs a search of BASE~* as well
// (one for each width of N it needs). A put into a directory of 500 entries thus costs a
// few exchanges, not one for each entry.
#pragma once

#include <string>
#include <vector>

#include "dos_name_map.h"

namespace filer {

class TFiler;

struct ChosenDosName {
  std::string name;     // the DOS name, empty when all of BASE~1 to BASE~999999 are taken
  bool exists = false;  // an entry of that name and kind is there already (it is replaced)
};

// The name local_name gets in remote_dir (ending in its separator), as DosNameMap would
// choose it against a listing of the whole directory. Each search is tried again after a
// link failure, retries times (link_retry.h); raises as ReadDirectory does.
ChosenDosName ChooseDosName(TFiler& filer, const std::string& remote_dir,
                            const std::string& local_name, bool is_directory, int retries);

// The entries of remote_dir that the choice for local_name depends on (those named as its
// plain DOS name or as BASE~N), found by the same searches: a DosNameMap over them assigns
// local_name what it would over a listing of the whole directory.
std::vector<DosNameMap::Existing> CandidateEntries(TFiler& filer, const std::string& remote_dir,
                                                   const std::string& local_name, bool is_directory,
                                                   int retries);

}  // namespace filer
