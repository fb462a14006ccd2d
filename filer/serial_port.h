// A serial port behind the Line interface: exclusive open, raw 8N2 settings, DTR raised,
// and reads and writes whose every wait is bounded by the per-byte time-out. Reads take
// whatever is already waiting (up to the caller's buffer) in one system call.
// This file is portable; serial_port_unix.cpp holds the POSIX (termios) implementation.
#pragma once

#include <memory>
#include <string>

#include "line.h"

namespace filer {

class SerialPort : public Line {
 public:
  // Opens the device for reading and writing, without making it the controlling terminal,
  // exclusively (TIOCEXCL and a non-blocking flock, so a second program, root included,
  // is refused). Returns nullptr when the device cannot be opened or is held elsewhere.
  static std::unique_ptr<SerialPort> Open(const std::string& device);

  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  // Puts back the line settings found at open, then closes the device.
  ~SerialPort() override;

  bool ReadSettings(uint32_t* flags) override;
  bool ApplySettings(uint32_t baud) override;
  bool SetTimeouts(std::chrono::milliseconds per_byte) override;
  LineResult Read(uint8_t* buffer, size_t capacity, size_t* received) override;
  LineResult Write(const uint8_t* data, size_t size, size_t* written) override;
  void Purge() override;
  void ClearErrors() override;

  int fd() const { return fd_; }

 private:
  explicit SerialPort(int fd);
  struct Saved;

  int fd_;
  std::unique_ptr<Saved> saved_;  // settings found at open, put back at close
  std::chrono::milliseconds timeout_;
};

}  // namespace filer
