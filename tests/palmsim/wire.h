// The client's side of the wire, written independently for the far end's tests: framing
// a request byte by byte, parsing a reply by the reply form of its function code, and a
// raw client that talks to the far end through its pseudo-terminal link.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "crc16.h"
#include "deadline.h"
#include "frame.h"

namespace wire {

using Bytes = std::vector<uint8_t>;

inline Bytes NamePayload(std::string_view name) {
  Bytes p = {static_cast<uint8_t>(name.size() & 0xFF), static_cast<uint8_t>(name.size() >> 8)};
  p.insert(p.end(), name.begin(), name.end());
  p.push_back(0);
  p.push_back(0);
  return p;
}

inline Bytes WritePayload(std::string_view data) {
  Bytes p = {0, 0, static_cast<uint8_t>(data.size() & 0xFF),
             static_cast<uint8_t>(data.size() >> 8)};
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

inline Bytes ReadPayload(uint16_t wanted) {
  return {0, 0, static_cast<uint8_t>(wanted & 0xFF), static_cast<uint8_t>(wanted >> 8)};
}

// A whole request frame; status 01 as every request carries it.
inline Bytes FrameRequest(uint8_t function, uint8_t count, const Bytes& payload) {
  Bytes out(filer::kPreamble.begin(), filer::kPreamble.end());
  uint16_t crc = 0;
  auto data = [&](uint8_t b) {
    crc = filer::UpdateCrc(crc, b);
    out.push_back(b);
    if (b == filer::DLE) out.push_back(b);
  };
  for (uint8_t b : {filer::SOH, function, count, uint8_t{1}, filer::STX}) data(b);
  for (uint8_t b : payload) data(b);
  out.push_back(filer::DLE);
  data(filer::ETX);
  out.push_back(static_cast<uint8_t>(crc & 0xFF));
  out.push_back(static_cast<uint8_t>(crc >> 8));
  return out;
}

struct ParsedReply {
  uint8_t function = 0, count = 0, status = 0;
  uint16_t size = 0;
  Bytes data;        // block and entry forms
  uint8_t flag = 0;  // entry form
};

enum class Parse { kComplete, kNeedMore, kBad };

// Parses one reply from bytes[*pos...] after skipping anything before a preamble. Checks
// every zero byte, the trailer and the CRC. On kComplete, *pos is just past the frame.
inline Parse ParseReply(const Bytes& bytes, size_t* pos, ParsedReply* reply) {
  size_t at = *pos;
  size_t matched = 0;
  while (matched < filer::kPreamble.size()) {
    if (at >= bytes.size()) return Parse::kNeedMore;
    matched = bytes[at++] == filer::kPreamble[matched] ? matched + 1 : 0;
  }
  uint16_t crc = 0;
  bool more = false;
  auto data = [&](uint8_t* b) {
    if (at >= bytes.size()) return more = true, false;
    *b = bytes[at++];
    if (*b == filer::DLE) {
      if (at >= bytes.size()) return more = true, false;
      if (bytes[at++] != filer::DLE) return false;
    }
    crc = filer::UpdateCrc(crc, *b);
    return true;
  };
  auto zeros = [&](int n) {
    uint8_t b = 0;
    for (int i = 0; i < n; ++i)
      if (!data(&b) || b != 0) return false;
    return true;
  };
  auto word = [&](uint16_t* w) {
    uint8_t lo = 0, hi = 0;
    if (!data(&lo) || !data(&hi)) return false;
    *w = static_cast<uint16_t>(lo | hi << 8);
    return true;
  };
  uint8_t b = 0;
  auto fail = [&] { return more ? Parse::kNeedMore : Parse::kBad; };
  if (!data(&b) || b != filer::SOH) return fail();
  if (!data(&reply->function) || !data(&reply->count) || !data(&reply->status)) return fail();
  if (!data(&b) || b != filer::STX) return fail();
  filer::FunctionForms forms{};
  if (!filer::FormsOf(reply->function, &forms)) return Parse::kBad;
  using filer::ReplyForm;
  switch (forms.reply) {
    case ReplyForm::kTwo:
      if (!zeros(2)) return fail();
      break;
    case ReplyForm::kSix:
      if (!zeros(6)) return fail();
      break;
    default:
      if (!zeros(4) || !word(&reply->size)) return fail();
      if (forms.reply == ReplyForm::kSized) break;
      if (reply->size > filer::kDataRoom) return Parse::kBad;
      reply->data.resize(reply->size);
      for (auto& d : reply->data)
        if (!data(&d)) return fail();
      if (forms.reply == ReplyForm::kEntry) {
        if (!data(&reply->flag) || reply->flag > 1 || !zeros(3)) return fail();
      }
  }
  if (at >= bytes.size()) return Parse::kNeedMore;
  if (bytes[at++] != filer::DLE) return Parse::kBad;
  if (!data(&b)) return fail();
  if (b != filer::ETX) return Parse::kBad;
  if (at + 2 > bytes.size()) return Parse::kNeedMore;
  const uint16_t received = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
  at += 2;
  if (received != crc) return Parse::kBad;
  *pos = at;
  return Parse::kComplete;
}

// Opens the far end's link as a client would (raw, no echo) and exchanges frames.
class RawClient {
 public:
  explicit RawClient(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
  }
  // Takes over an open descriptor (for instance a pseudo-terminal's master side).
  struct Adopt {};
  RawClient(Adopt, int fd) : fd_(fd) {}
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // Throws when the line takes nothing for ten seconds, so a stall fails the test.
  void Send(const Bytes& bytes) {
    size_t done = 0;
    auto deadline = filer::Deadline::In(std::chrono::seconds(10));
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        deadline = filer::Deadline::In(std::chrono::seconds(10));
      } else {
        pollfd p{fd_, POLLOUT, 0};
        if (filer::PollUntil(&p, 1, deadline) == 0)
          throw std::runtime_error("the line took nothing for 10 s after " + std::to_string(done) +
                                   " of " + std::to_string(bytes.size()) + " bytes");
      }
    }
  }

  // Waits up to timeout for one reply. kBad when a frame arrived broken (the rest of
  // what arrived is dropped), kNeedMore when nothing complete came in time.
  Parse Receive(ParsedReply* reply, std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
    const auto deadline = filer::Deadline::In(timeout);
    for (;;) {
      size_t pos = 0;
      *reply = ParsedReply{};
      const Parse result = ParseReply(pending_, &pos, reply);
      if (result == Parse::kComplete) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(pos));
        return result;
      }
      if (result == Parse::kBad) {
        pending_.clear();
        return result;
      }
      if (deadline.Passed()) return Parse::kNeedMore;
      pollfd p{fd_, POLLIN, 0};
      if (filer::PollUntil(&p, 1, deadline) <= 0) continue;
      uint8_t buffer[8192];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) pending_.insert(pending_.end(), buffer, buffer + n);
    }
  }

  // One request and its reply; throws when no good reply comes.
  ParsedReply Transact(uint8_t function, uint8_t count, const Bytes& payload = {}) {
    Send(FrameRequest(function, count, payload));
    ParsedReply reply;
    if (Receive(&reply) != Parse::kComplete) {
      throw std::runtime_error("no reply to function " + std::to_string(function));
    }
    return reply;
  }

  // Drops whatever arrived and was not taken yet.
  void Forget() { pending_.clear(); }

 private:
  int fd_ = -1;
  Bytes pending_;
};

}  // namespace wire
