// The platform-neutral part of the serial port: how long a read waits for the reply.
#include "serial_port.h"

#include <algorithm>

#include "frame.h"

namespace filer {

void SerialPort::NoteWritten(size_t size) {
  just_wrote_ = true;
  if (baud_ == 0) return;
  const auto line_time = std::chrono::microseconds(size * kBitsPerByte * 1'000'000ull / baud_);
  sent_by_ = std::max(sent_by_, std::chrono::steady_clock::now()) + line_time;
}

void SerialPort::NoteReceived() {
  // The far end answers once it has the request: what the line speed says is still on its
  // way has gone. A line faster than its setting (a pseudo-terminal) would otherwise pile
  // up line time, exchange after exchange, in front of every later wait.
  sent_by_ = std::min(sent_by_, std::chrono::steady_clock::now());
}

std::chrono::milliseconds SerialPort::ReadWait() const {
  const auto now = std::chrono::steady_clock::now();
  if (sent_by_ <= now) return timeout_;
  return timeout_ + std::chrono::ceil<std::chrono::milliseconds>(sent_by_ - now);
}

}  // namespace filer
