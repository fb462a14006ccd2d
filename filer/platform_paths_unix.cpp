#include <cstdlib>

#include "platform_paths.h"

namespace filer {

std::array<std::string, 4> DefaultPortDevices() {
  return {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
}

std::string DefaultDebugFileName() {
  // The user's own runtime folder (private to the user), else the user's cache folder: a
  // fixed name in a folder all users share could be taken or linked by another user first.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/parlane-FILER.OUT";
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return std::string(cache) + "/parlane-FILER.OUT";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/parlane-FILER.OUT";
  return "FILER.OUT";
}

}  // namespace filer
