#include "platform_paths.h"

namespace filer {

std::array<std::string, 4> DefaultPortDevices() {
  return {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
}

std::string DefaultDebugFileName() { return "/tmp/FILER.OUT"; }

}  // namespace filer
