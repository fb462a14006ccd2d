// The timing of one direction of a paced line. Time is counted in whole bit times from
// the cable's start, so a long transfer does not drift: the end of byte n is computed,
// never accumulated from rounded byte times.
#pragma once

#include <cstdint>

#include "frame.h"

namespace cable {

class LineClock {
 public:
  explicit LineClock(uint32_t baud) : baud_(baud) {}

  // Nanoseconds since the start, for a point given in bit times, and back (rounded up,
  // so a byte is never handed over before its last bit).
  int64_t NsOfBits(int64_t bits) const {
    return bits / baud_ * kNsPerSecond + (bits % baud_) * kNsPerSecond / baud_;
  }
  int64_t BitsOfNs(int64_t ns) const {
    const int64_t whole = ns / kNsPerSecond * baud_;
    const int64_t part = ((ns % kNsPerSecond) * baud_ + kNsPerSecond - 1) / kNsPerSecond;
    return whole + part;
  }

  // Puts one byte on the line at time now_ns (the sender offers it then): it starts
  // when the line is free and the previous byte has gone, and is complete 11 bits later.
  // Returns the time in nanoseconds at which its last bit has arrived.
  int64_t Send(int64_t now_ns) {
    const int64_t now_bits = BitsOfNs(now_ns);
    if (free_at_bits_ < now_bits) free_at_bits_ = now_bits;
    free_at_bits_ += filer::kBitsPerByte;
    return NsOfBits(free_at_bits_);
  }

  // The line was held for a while: everything still to go moves later by that much.
  void Shift(int64_t ns) { free_at_bits_ += BitsOfNs(ns); }
  // The line is idle again at now_ns (after a pulled cable dropped what was queued).
  void Reset(int64_t now_ns) { free_at_bits_ = BitsOfNs(now_ns); }

 private:
  static constexpr int64_t kNsPerSecond = 1'000'000'000;
  int64_t baud_;
  int64_t free_at_bits_ = 0;
};

}  // namespace cable
