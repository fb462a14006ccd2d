// The far end: plays the palmtop's file server over a pseudo-terminal or a serial device.
// Usable in-process (tests start and stop it on a background thread) and as the program
// palmsim. It answers every function code with the reply form of its table, carrying the
// request's count; a request repeating the count and function code of the one just
// answered is a retransmission and gets the same reply again without being carried out.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace palmsim {

// Link faults, each reproducible from its seed. Rates are "one in N" (0: never).
struct Faults {
  uint32_t seed = 1;
  uint32_t drop_reply_one_in = 0;     // a reply is not sent at all
  uint32_t corrupt_reply_one_in = 0;  // one byte of a reply gets a flipped bit
  uint32_t garbage_one_in = 0;        // random bytes go out before a reply
  bool silent = false;                // nothing is answered (read and dropped)
  uint32_t drop_next_replies = 0;     // the next N replies are not sent, then as above
};

struct Options {
  std::map<char, std::string> drives;  // 'A'..'F' -> host directory
  int code_page = 437;                 // the page DOS keeps names in (code_page_tables.h)
  uint32_t baud = 0;  // StartPty: pace replies as a cable at this speed (0: no pacing);
                      // StartDevice: the line speed (0: 38400)
  Faults faults;
  bool record_requests = true;  // keep every request for Requests() (tests)
  bool log_requests = false;    // one line a request on standard error
};

// One request as it arrived (after unstuffing and a good CRC).
struct Request {
  uint8_t function = 0;
  uint8_t count = 0;
  std::vector<uint8_t> payload;  // the payload bytes as framed
};

class Simulator {
 public:
  explicit Simulator(Options options);
  ~Simulator();  // stops and removes the link

  // Creates a pseudo-terminal, sets it raw, makes link_path a symbolic link to its
  // device, and starts serving on a background thread. Raises std::runtime_error.
  void StartPty(const std::string& link_path);
  // Serves an existing serial device on a background thread.
  void StartDevice(const std::string& device_path);
  // Ends the thread and removes the link made by StartPty.
  void Stop();

  // Changes the fault switches while running (used by tests).
  void SetFaults(const Faults& faults);
  // Every request received so far, oldest first; and forgetting them.
  std::vector<Request> Requests() const;
  void ClearRequests();

  // The pseudo-terminal's device path (as the link points to).
  std::string DevicePath() const;

  // True from a successful start until Stop, or until the line failed.
  bool Serving() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace palmsim
