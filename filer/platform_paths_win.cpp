/*
 * Supplies the Windows defaults from fixed port names and the temporary directory, asked for at
 * each call.
 */
#include "local_files.h"
#include "platform_paths.h"

namespace filer {

std::array<std::string, 4> DefaultPortDevices() { return {"COM1", "COM2", "COM3", "COM4"}; }

std::string DefaultDebugFileName() { return local::TemporaryDirectory() + "\\FILER.OUT"; }

}  // namespace filer
