// Carries out the requests of the palmtop's file server on the served drives: the
// directory search (18 then 9, one entry a reply), reading and writing one file at a time
// (11, 22, 12 / 3, 21, then 1), delete (4), make directory (10), connect and hang-up (64,
// 65). Knows nothing of frames on the line or of retransmissions (session.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dos_drive.h"
#include "frame.h"
#include "reply_encoder.h"
#include "request_decoder.h"

namespace palmsim {

class RequestHandler {
 public:
  explicit RequestHandler(const DosDrives* drives);
  ~RequestHandler();
  RequestHandler(const RequestHandler&) = delete;
  RequestHandler& operator=(const RequestHandler&) = delete;

  // Carries out request and returns its reply (same function code and count). The
  // reply's data points into this object and stays valid until the next call.
  Reply Handle(const DecodedRequest& request);

  // Closes the open file and ends the search (what connect and hang-up do).
  void Reset();

 private:
  void CloseFile();
  void FindFirst(const DecodedRequest& request, Reply* reply);
  void FindNext(Reply* reply);
  void ReadBlock(uint16_t wanted, Reply* reply);
  void WriteBlock(const DecodedRequest& request, Reply* reply);

  const DosDrives* drives_;
  int fd_ = -1;
  bool writing_ = false;
  std::vector<DosEntry> found_;
  size_t next_found_ = 0;
  std::array<uint8_t, filer::kMaxRequestData> data_{};
  // Read-ahead of the file being read: blocks are cut from it, one host read per 64 KiB.
  std::vector<uint8_t> ahead_;
  size_t ahead_pos_ = 0;
  size_t ahead_len_ = 0;
};

}  // namespace palmsim
