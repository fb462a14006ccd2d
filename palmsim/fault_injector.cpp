/*
 * Decides for a reply whether it is lost, has one bit flipped or is preceded by stray bytes. Set
 * loads the switches, the generator and the count of forced drops together; Apply draws from them
 * under the same mutex and returns a plan, changing the frame itself only for a flipped bit.
 */
#include "fault_injector.h"

#include "frame.h"

namespace palmsim {

FaultInjector::FaultInjector(const Faults& faults) { Set(faults); }

void FaultInjector::Set(const Faults& faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_ = faults;
  random_.seed(faults.seed);
  drops_left_ = faults.drop_next_replies;
}

bool FaultInjector::Silent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faults_.silent;
}

bool FaultInjector::OneIn(uint32_t n) {
  // 0 switches a fault off and must return here, since n - 1 would wrap; 1 makes it certain.
  if (n == 0) return false;
  return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_) == 0;
}

FaultPlan FaultInjector::Apply(std::vector<uint8_t>* frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  FaultPlan plan;
  // Every switch draws for every reply, in a fixed order, so that turning one fault on
  // does not shift the pattern of another with the same seed.
  plan.drop = OneIn(faults_.drop_reply_one_in);
  // A forced drop is used up even when the random draw already dropped this reply.
  if (drops_left_ > 0) {
    --drops_left_;
    plan.drop = true;
  }
  const bool corrupt = OneIn(faults_.corrupt_reply_one_in);
  const bool garbage = OneIn(faults_.garbage_one_in);
  if (corrupt && !frame->empty()) {
    const size_t at = std::uniform_int_distribution<size_t>(0, frame->size() - 1)(random_);
    const int bit = std::uniform_int_distribution<int>(0, 7)(random_);
    (*frame)[at] ^= static_cast<uint8_t>(1u << bit);
  }
  if (garbage) {
    const size_t n = std::uniform_int_distribution<size_t>(1, 16)(random_);
    std::uniform_int_distribution<int> byte(0, 255);
    // A SYN is drawn again, so the run still gets its n bytes.
    while (plan.garbage.size() < n) {
      const auto value = static_cast<uint8_t>(byte(random_));
      if (value != filer::SYN) plan.garbage.push_back(value);
    }
  }
  return plan;
}

}  // namespace palmsim
