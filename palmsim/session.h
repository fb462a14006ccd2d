// One conversation of the far end, without a transport: line bytes in, reply frames out.
// It decodes requests, applies the retransmission rule (a request repeating the count and
// function code of the one just answered gets the same reply again and is not carried out
// twice), has the handler carry out the rest, frames the replies and applies the faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "dos_drive.h"
#include "fault_injector.h"
#include "request_decoder.h"
#include "request_handler.h"
#include "simulator.h"

namespace palmsim {

class Session {
 public:
  // Sends bytes on the line (one call per reply, garbage first when there is any).
  using Send = std::function<void(const uint8_t* data, size_t size)>;
  // Sees every decoded request, before it is answered.
  using Observe = std::function<void(const DecodedRequest& request)>;

  Session(const DosDrives* drives, const Faults& faults, Send send, Observe observe);

  // Takes bytes read from the line; replies go out through send before this returns.
  void OnBytes(const uint8_t* data, size_t size);
  void SetFaults(const Faults& faults) { faults_.Set(faults); }

 private:
  void OnRequest(const DecodedRequest& request);
  void SendReply();

  RequestHandler handler_;
  FaultInjector faults_;
  Send send_;
  Observe observe_;
  RequestDecoder decoder_;

  bool answered_ = false;  // last_reply_ holds the reply to (last_function_, last_count_)
  uint8_t last_function_ = 0;
  uint8_t last_count_ = 0;
  std::vector<uint8_t> last_reply_;
  std::vector<uint8_t> outgoing_;  // what goes on the line: garbage, then the (faulty) frame
};

}  // namespace palmsim
