/*
 * Wraps ReadDirectory so that a path's entries come back as a RemoteLookup.
 */
#include "remote_lookup.h"

namespace cli {

RemoteLookup LookUp(filer::TFiler& filer, const std::string& path) {
  RemoteLookup lookup;
  filer.ReadDirectory(path, lookup.entries);
  return lookup;
}

}  // namespace cli
