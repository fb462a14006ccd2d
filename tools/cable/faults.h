// The faults of one direction of the cable: flipped bits, lost bytes and bursts of
// garbage, each drawn per byte from a generator seeded by the cable's seed, so a run
// with the same seed and the same traffic injects the same faults at the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "cable.h"

namespace cable {

class FaultInjector {
 public:
  // direction 0 is A to B, 1 is B to A; each has a stream of its own.
  FaultInjector(const Faults& faults, int direction);

  enum class Fate { kDelivered, kLost };

  // One byte offered to the line. May change *byte (a flipped bit) and may append a
  // burst of garbage to *garbage, which the line sends before the byte. Counts what it
  // did in *counters.
  Fate Pass(uint8_t* byte, std::vector<uint8_t>* garbage, Counters* counters);

 private:
  uint64_t Next();
  bool OneIn(uint32_t n) { return n != 0 && Next() % n == 0; }

  Faults faults_;
  uint64_t state_;
};

}  // namespace cable
