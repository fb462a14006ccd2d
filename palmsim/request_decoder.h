// The far end's reading of requests: a staged decoder over the raw byte stream. It hunts
// for the preamble, undoes the stuffing, reads the header, then the payload of the form
// the function code gives a request, the trailer and the CRC. A frame that breaks any rule
// (unknown function code, oversize data, a non-zero zero byte, a wrong CRC) is dropped and
// the hunt starts again. Takes any bytes in any pieces: also fed by the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "frame.h"

namespace palmsim {

// One complete request with a good CRC. Valid only during the callback.
struct DecodedRequest {
  uint8_t function = 0;
  uint8_t count = 0;
  std::vector<uint8_t> payload;  // the payload bytes as framed, unstuffed
  uint16_t size = 0;             // the size word (name, read and write forms), else 0
  filer::RequestForm form = filer::RequestForm::kNone;

  // The name of a name request, or the data bytes of a write request.
  std::span<const uint8_t> Data() const;
  std::string_view Name() const;
};

struct DecoderStats {
  uint64_t requests = 0;          // delivered
  uint64_t bad_crc = 0;           // complete frames whose CRC did not match
  uint64_t malformed = 0;         // broken header, zero bytes, stuffing or trailer
  uint64_t unknown_function = 0;  // a function code outside the table
  uint64_t oversize = 0;          // a size word above 2048 in a name or write request
  uint64_t skipped = 0;           // bytes dropped while hunting for a preamble
};

class RequestDecoder {
 public:
  using OnRequest = std::function<void(const DecodedRequest&)>;

  explicit RequestDecoder(OnRequest on_request);

  // Takes the next size bytes of the line; calls on_request for each request completed.
  void Feed(const uint8_t* data, size_t size);
  // Forgets a partly read frame (the next byte starts a hunt).
  void Reset();

  const DecoderStats& stats() const { return stats_; }

 private:
  enum class Stage { kHunt, kHeader, kPayload, kTrailerDle, kTrailerEtx, kCrcLow, kCrcHigh };

  void Hunt(uint8_t byte);
  // One unstuffed data-mode byte of the header, payload or trailer ETX.
  void DataByte(uint8_t byte);
  void HeaderByte(uint8_t byte);
  void PayloadByte(uint8_t byte);
  bool PayloadComplete();
  void Drop(uint64_t* counter);

  OnRequest on_request_;
  DecoderStats stats_;
  Stage stage_ = Stage::kHunt;
  size_t preamble_pos_ = 0;
  bool pending_dle_ = false;  // a data-mode 0x10 was read; the next byte must be 0x10 too
  size_t header_pos_ = 0;
  filer::RequestForm form_ = filer::RequestForm::kNone;
  size_t payload_need_ = 0;  // payload bytes due, as far as known yet
  bool need_final_ = false;  // payload_need_ no longer grows
  uint16_t crc_ = 0;
  uint8_t crc_low_ = 0;
  DecodedRequest request_;
};

}  // namespace palmsim
