// The link faults of the far end, decided reply by reply from one seeded generator, so
// that a seed and the same sequence of requests give the same faults every time.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "simulator.h"

namespace palmsim {

// What becomes of one reply on its way out.
struct FaultPlan {
  bool drop = false;  // not sent at all
  std::vector<uint8_t>
      garbage;  // sent first (never a SYN, so a correct hunt still finds the frame)
};

class FaultInjector {
 public:
  explicit FaultInjector(const Faults& faults);

  // Replaces the switches and restarts the generator from their seed. Thread-safe.
  void Set(const Faults& faults);
  bool Silent() const;

  // Decides the faults of one reply; may flip one bit of frame in place.
  FaultPlan Apply(std::vector<uint8_t>* frame);

 private:
  bool OneIn(uint32_t n);  // caller holds mutex_

  mutable std::mutex mutex_;
  Faults faults_;
  std::mt19937 random_;
  uint32_t drops_left_ = 0;  // of drop_next_replies
};

}  // namespace palmsim
