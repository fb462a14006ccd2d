#include "faults.h"

namespace cable {

FaultInjector::FaultInjector(const Faults& faults, int direction)
    : faults_(faults), state_(faults.seed * 2 + static_cast<uint64_t>(direction)) {}

// splitmix64: small, fast and the same on every platform (the standard library's
// distributions are not), so a seed names the same run everywhere.
uint64_t FaultInjector::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

FaultInjector::Fate FaultInjector::Pass(uint8_t* byte, std::vector<uint8_t>* garbage,
                                        Counters* counters) {
  if (OneIn(faults_.garbage_one_in) && faults_.garbage_len > 0) {
    for (uint32_t i = 0; i < faults_.garbage_len; ++i) {
      garbage->push_back(static_cast<uint8_t>(Next()));
    }
    ++counters->garbage_bursts;
    counters->garbage_bytes += faults_.garbage_len;
  }
  if (OneIn(faults_.lose_one_in)) {
    ++counters->lost;
    return Fate::kLost;
  }
  if (OneIn(faults_.flip_one_in)) {
    *byte = static_cast<uint8_t>(*byte ^ (1u << (Next() % 8)));
    ++counters->flipped;
  }
  return Fate::kDelivered;
}

}  // namespace cable
