/*
 * Keeps one process-wide time-out that all callers share.
 */
#include "link_timeout.h"

namespace filer {
namespace {
// Constant-initialised, so even static constructors read 1500 ms.
std::chrono::milliseconds g_byte_timeout = kDefaultByteTimeout;
}

std::chrono::milliseconds ByteTimeout() { return g_byte_timeout; }

void SetByteTimeout(std::chrono::milliseconds timeout) { g_byte_timeout = timeout; }

}  // namespace filer
