// The FUSE operations table of the mount: each callback hands its call to the PalmtopFs
// given to fuse_new as private data.
#pragma once

#define FUSE_USE_VERSION 31
#include <fuse.h>

namespace mount {

const fuse_operations& PalmtopOperations();

}  // namespace mount
