// Palmtop paths as the commands take them and local names made from them. Remote names
// come from the user or from the far end and are checked before they become local paths.
// The rules themselves live in the core.
#pragma once

#include "local_name.h"
#include "remote_path.h"

namespace cli {

using filer::Printable;
using filer::RemoteBaseName;
using filer::RemoteDirectory;
using filer::UnsafeLocalNameReason;

}  // namespace cli
