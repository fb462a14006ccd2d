// A serial port behind the Line interface: exclusive open, raw 8N2 settings, DTR raised,
// and reads and writes whose every wait is bounded by the per-byte time-out. Reads take
// whatever is already waiting (up to the caller's buffer) in one system call.
// This file is portable; serial_port_unix.cpp holds the POSIX (termios) implementation,
// serial_port_win.cpp the Win32 one.
#pragma once

#include <memory>
#include <string>

#include "line.h"

namespace filer {

class SerialPort : public Line {
 public:
  // Opens the device for reading and writing, exclusively. POSIX: without making it the
  // controlling terminal, with TIOCEXCL and a non-blocking flock, so a second program,
  // root included, is refused. Windows: CreateFileW on \\.\COMn (a device given as COMn
  // gets the prefix), share mode 0. Returns nullptr when the device cannot be opened, is
  // held elsewhere or is not a serial port; then *reason (when given) says why, as
  // OpenFailure does.
  static std::unique_ptr<SerialPort> Open(const std::string& device, std::string* reason = nullptr);

  // Why device could not be opened, error_number the errno (Windows: GetLastError) of the
  // failure (0: it is not a serial port): "/dev/ttyUSB0: Permission denied", and for a permission
  // failure a second line on joining the group that owns the serial devices.
  static std::string OpenFailure(const std::string& device, int error_number);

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

 private:
  // The open device and the settings found at open, as the platform keeps them.
  struct Device;
  explicit SerialPort(std::unique_ptr<Device> device);

  // How long a read may wait: the per-byte time-out, counted from the moment the bytes
  // written last have left on the line. The driver takes a whole frame at once and sends
  // it at the line speed (a block at 9600 bit/s takes 2.3 s), so the wait for the reply
  // may only start once the request is out, as it would when each byte is written in turn.
  std::chrono::milliseconds ReadWait() const;
  // Bookkeeping of ReadWait: size bytes were written; bytes arrived.
  void NoteWritten(size_t size);
  void NoteReceived();

  std::unique_ptr<Device> device_;  // with the settings found at open, put back at close
  std::chrono::milliseconds timeout_;
  uint32_t baud_ = 0;
  bool just_wrote_ = false;  // the last call was a write: the next read waits first
  std::chrono::steady_clock::time_point sent_by_{};  // when the last written byte is out
};

}  // namespace filer
