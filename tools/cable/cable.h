// A simulated null-modem cable between two pseudo-terminals, for benchmarks and fault
// soaks. Each end is a symbolic link to a pty slave; whatever one end writes, the other
// reads, paced as a serial line at N bit/s with 11 bits a byte, with optional faults.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "frame.h"

namespace cable {

// Faults, each reproducible from the seed. Rates are "one byte in N" (0: never).
struct Faults {
  uint64_t seed = 1;
  uint32_t flip_one_in = 0;     // one bit of the byte is inverted
  uint32_t lose_one_in = 0;     // the byte never arrives (it still takes its line time)
  uint32_t garbage_one_in = 0;  // a burst of random bytes goes out before the byte
  uint32_t garbage_len = 16;    // bytes in one burst
  uint64_t pause_after = 0;     // once this many bytes went through (both ways), the line
  uint32_t pause_ms = 0;        //   holds everything for pause_ms, then goes on
  uint64_t pull_after = 0;      // once this many bytes went through, the cable is pulled;
  uint32_t pull_ms = 0;         //   plugged back after pull_ms (0: only by Plug())
};

struct Options {
  std::string link_a;     // symbolic link made for end A
  std::string link_b;     // symbolic link made for end B
  uint32_t baud = 0;      // bit/s of each direction; 0: forward as fast as possible
  uint32_t delay_ms = 0;  // fixed delay added to every byte, each direction
  Faults faults;
};

// What the cable did so far. Index 0 is A to B, index 1 is B to A.
struct Counters {
  std::array<uint64_t, 2> forwarded{};  // bytes handed to the far end (garbage included)
  uint64_t flipped = 0;
  uint64_t lost = 0;
  uint64_t garbage_bursts = 0;
  uint64_t garbage_bytes = 0;
  uint64_t pauses = 0;
  uint64_t pulls = 0;
  uint64_t dropped_while_pulled = 0;  // bytes written into a pulled cable, or held in it
};

// One line of text naming every counter, as the program prints it at exit.
std::string Describe(const Counters& counters);

// Seconds a byte takes on a line at baud bit/s.
constexpr double ByteSeconds(uint32_t baud) { return double{filer::kBitsPerByte} / baud; }

class Cable {
 public:
  explicit Cable(Options options);
  ~Cable();  // stops and removes the links
  Cable(const Cable&) = delete;
  Cable& operator=(const Cable&) = delete;

  // Creates both pseudo-terminals (raw at once), makes the two links and starts
  // forwarding on a background thread. Raises std::runtime_error when a pty or a link
  // cannot be made; an existing symbolic link at a link path is replaced.
  void Start();
  // Ends the thread and removes the links. Safe to call twice.
  void Stop();

  // Pulls the cable: nothing is forwarded, and what either end writes is dropped, as
  // are the bytes still on the way. Plug() connects it again.
  void Pull();
  void Plug();
  bool Pulled() const;

  Counters GetCounters() const;
  // The pty slave devices behind the two links.
  std::string DeviceA() const;
  std::string DeviceB() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cable
