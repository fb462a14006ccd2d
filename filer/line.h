// The line under the link: what the byte layer needs of a serial port. SerialPort is the
// real one; tests put an in-memory line in its place for byte-exact control. A line knows
// nothing of frames.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace filer {

enum class LineResult {
  kOk,       // bytes were moved
  kTimeout,  // nothing moved within the time-out
  kError,    // the operating system refused
  kStopped,  // a stop was requested during the wait (see stop_request.h)
};

class Line {
 public:
  virtual ~Line() = default;

  // Reads the line settings; flags receives the flag word shown in the trace.
  virtual bool ReadSettings(uint32_t* flags) = 0;
  // Applies raw 8-bit bytes, no parity, two stop bits, no flow control, at baud bits/s.
  virtual bool ApplySettings(uint32_t baud) = 0;
  // Sets the per-byte time-out of reads and writes.
  virtual bool SetTimeouts(std::chrono::milliseconds per_byte) = 0;

  // Reads at least one and at most capacity bytes; waits up to the per-byte time-out for
  // the first. *received is set on kOk.
  virtual LineResult Read(uint8_t* buffer, size_t capacity, size_t* received) = 0;
  // Writes all size bytes; every wait for room to send is bounded by the per-byte
  // time-out. *written tells how many went out before a time-out or error.
  virtual LineResult Write(const uint8_t* data, size_t size, size_t* written) = 0;

  // Discards pending input and output in both directions.
  virtual void Purge() = 0;
  // Clears the line's error state (nothing to clear on POSIX; kept for other platforms).
  virtual void ClearErrors() = 0;
};

}  // namespace filer
