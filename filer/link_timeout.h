// The per-byte wait of the serial link. Every wait for a byte to arrive, or for room to
// send one, is bounded by this value. The product uses 1500 ms; the test suites shorten it
// through SetByteTimeout, the one seam for that purpose.
#pragma once

#include <chrono>

namespace filer {

// The product's per-byte time-out.
inline constexpr std::chrono::milliseconds kDefaultByteTimeout{1500};

// The time-out in force (kDefaultByteTimeout unless a test changed it).
std::chrono::milliseconds ByteTimeout();

// Sets the time-out for every connection made afterwards (a port keeps the wait it was
// connected with; a reply's deadline takes the new value at once). Meant for tests only.
void SetByteTimeout(std::chrono::milliseconds timeout);

}  // namespace filer
