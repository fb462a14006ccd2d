// The line under the far end: a pseudo-terminal or a serial device, read in large pieces
// and written a whole reply at a time (optionally paced as a cable). Every wait also
// watches a wake-up descriptor, so that stopping the server never waits on the line.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "deadline.h"

namespace palmsim {

// A self-pipe: Wake() makes fd() readable until Drain(), and woken() true.
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  void Wake();
  void Drain();
  int fd() const { return fds_[0]; }
  bool woken() const { return woken_.load(std::memory_order_relaxed); }

 private:
  int fds_[2] = {-1, -1};
  std::atomic<bool> woken_{false};
};

class LinePort {
 public:
  // Creates a pseudo-terminal, sets it raw before anyone can open it (no echo, no line
  // editing), keeps its device open inside so the line stays up while clients close and
  // reopen it, and makes link_path a symbolic link to the device (replacing an old link;
  // refusing to replace anything else). Raises std::runtime_error.
  static std::unique_ptr<LinePort> OpenPty(const std::string& link_path);
  // Opens a serial device raw with 8 data bits, two stop bits, no flow control, at baud
  // (38400 when 0). Raises std::runtime_error.
  static std::unique_ptr<LinePort> OpenDevice(const std::string& path, uint32_t baud);

  ~LinePort();  // closes the line and removes the link
  LinePort(const LinePort&) = delete;
  LinePort& operator=(const LinePort&) = delete;

  const std::string& device_path() const { return device_path_; }
  // Pace writes as a cable at baud bit/s, 11 bits a byte (0: as fast as the line takes).
  void set_pacing(uint32_t baud) { pacing_baud_ = baud; }

  // Waits for bytes and reads what is waiting, up to capacity. Returns the count, 0 when
  // woken, -1 when the line failed.
  ssize_t Read(uint8_t* buffer, size_t capacity, const Waker& waker);
  // Writes size bytes. Returns false when woken through wake_fd before the end; the rest
  // is dropped. Bytes nobody takes for 2 s are dropped too, as a cable would lose them.
  bool Write(const uint8_t* data, size_t size, int wake_fd);

 private:
  LinePort() = default;
  bool WaitWritable(int wake_fd, bool* woken);
  // Sleeps until the deadline; false when woken.
  bool SleepUntil(const filer::Deadline& deadline, int wake_fd);

  int fd_ = -1;
  int slave_fd_ = -1;  // a pseudo-terminal's device, held open inside
  bool is_pty_ = false;
  std::string device_path_;
  std::string link_path_;
  uint32_t pacing_baud_ = 0;
};

}  // namespace palmsim
