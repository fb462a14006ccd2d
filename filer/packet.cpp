// The packet layer of TFiler: framing a request, reading and checking a reply, and the
// transaction with its three attempts and the frame-count rule.
#include <cstring>
#include <optional>

#include "filer.h"
#include "link_timeout.h"
#include "stop_request.h"
#include "string_table.h"
#include "trace.h"

namespace filer {
namespace {

// The preamble hunt gives up after this many bytes without a preamble and counts as a
// time-out. 8192 is about twice the longest frame the far end can send (a block reply of
// 2048 bytes that are all 0x10, stuffed, is about 4130 bytes), so a stale frame left on
// the line is always skipped, while an endless stream of noise cannot hold a transaction.
constexpr int kHuntLimit = 8192;

// The most bytes a reply can take on the line: the preamble, then the header, a block
// reply's sizes and 2048 data bytes, every one of them an escape byte sent twice, then the
// end mark and the CRC.
constexpr size_t kLongestReply = kPreamble.size() + 2 * (5 + 6 + kMaxRequestData) + 4;

// Sets a flag for the lifetime of a scope.
class Batch {
 public:
  explicit Batch(bool& flag) : flag_(flag) { flag_ = true; }
  ~Batch() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

std::chrono::microseconds TFiler::LineTime(size_t bytes) const {
  if (Baud == 0) return std::chrono::microseconds(0);
  return std::chrono::microseconds(bytes * kBitsPerByte * 1'000'000ull / Baud);
}

PacketResult TFiler::SendPacket(uint8_t code, uint8_t count, uint16_t size, const uint8_t* data) {
  if (size > kMaxRequestData) return PacketResult::kTooLarge;
  bool known = true;
  {
    Batch batch(batching_);
    SendFrameBytes(code, count, size, data, &known);
  }
  FlushOutput();
  if (!known) return PacketResult::kBadFunction;
  if (trace_.IsOpen()) {
    trace_.WriteLine("Sent Packet:");
    trace_.WriteLine("Function: " + std::to_string(code) + ", Size: " + std::to_string(size) +
                     ", Count: " + std::to_string(count));
    trace_.Flush();
  }
  return PacketResult::kSent;
}

void TFiler::WriteData(const uint8_t* data, uint16_t size, uint16_t* acc) {
  if (trace_.IsOpen()) {
    for (uint16_t i = 0; i < size; ++i) WriteByte(data[i], acc);
  } else {
    WriteDataRun(data, size, acc);
  }
}

void TFiler::SendFrameBytes(uint8_t code, uint8_t count, uint16_t size, const uint8_t* data,
                            bool* known_code) {
  for (uint8_t b : kPreamble) WriteByte(b);
  uint16_t acc = 0;
  WriteByte(SOH, &acc);
  WriteByte(code, &acc);
  WriteByte(count, &acc);
  WriteByte(0x01, &acc);  // the status of every request
  WriteByte(STX, &acc);

  FunctionForms forms{};
  if (!FormsOf(code, &forms)) {
    *known_code = false;
    return;
  }
  const uint8_t lo = static_cast<uint8_t>(size & 0xFF);
  const uint8_t hi = static_cast<uint8_t>(size >> 8);
  switch (forms.request) {
    case RequestForm::kNone:
      break;
    case RequestForm::kZero:
      WriteByte(0x00, &acc);
      break;
    case RequestForm::kName:
      WriteByte(lo, &acc);
      WriteByte(hi, &acc);
      WriteData(data, size, &acc);
      WriteByte(0x00, &acc);
      WriteByte(0x00, &acc);
      break;
    case RequestForm::kRead:
      WriteByte(0x00, &acc);
      WriteByte(0x00, &acc);
      WriteByte(lo, &acc);
      WriteByte(hi, &acc);
      break;
    case RequestForm::kWrite:
      WriteByte(0x00, &acc);
      WriteByte(0x00, &acc);
      WriteByte(lo, &acc);
      WriteByte(hi, &acc);
      WriteData(data, size, &acc);
      break;
  }
  WriteByte(DLE);
  WriteByte(ETX, &acc);
  WriteByte(static_cast<uint8_t>(acc & 0xFF));
  WriteByte(static_cast<uint8_t>(acc >> 8));
}

PacketResult TFiler::ReceivePacket() {
  // Hunt for the preamble. A byte that breaks the sequence is dropped, not tried as its
  // first byte again.
  size_t p = 0;
  int hunted = 0;
  while (p < kPreamble.size()) {
    if (ReadByte() == kPreamble[p]) {
      ++p;
    } else {
      p = 0;
    }
    if (++hunted > kHuntLimit && p == 0) throw ETimeoutException::FromId(16, "ReceivePacket");
  }
  return ReceiveBody();
}

PacketResult TFiler::ReceiveBody() {
  uint16_t acc = 0;
  if (ReadByte(&acc) != SOH) return PacketResult::kMalformed;
  packet_.Function = ReadByte(&acc);
  packet_.Count = ReadByte(&acc);
  packet_.Status = ReadByte(&acc);
  if (ReadByte(&acc) != STX) throw EFilerException("Fatal Data Error!!!!");

  FunctionForms forms{};
  if (!FormsOf(static_cast<uint8_t>(packet_.Function), &forms)) return PacketResult::kBadFunction;

  auto zeros = [&](int n) {
    for (int i = 0; i < n; ++i)
      if (ReadByte(&acc) != 0x00) return false;
    return true;
  };
  bool end_of_entries = false;
  switch (forms.reply) {
    case ReplyForm::kTwo:
      if (!zeros(2)) return PacketResult::kMalformed;
      break;
    case ReplyForm::kSix:
      if (!zeros(6)) return PacketResult::kMalformed;
      break;
    case ReplyForm::kSized:
    case ReplyForm::kBlock:
    case ReplyForm::kEntry: {
      if (!zeros(4)) return PacketResult::kMalformed;
      uint16_t lo = ReadByte(&acc);
      uint16_t hi = ReadByte(&acc);
      packet_.Size = static_cast<uint16_t>(hi << 8 | lo);
      if (forms.reply == ReplyForm::kSized) break;
      // More than Data can hold is refused before a byte of it is stored.
      if (packet_.Size > kDataRoom) return PacketResult::kMalformed;
      if (trace_.IsOpen()) {
        for (uint16_t i = 0; i < packet_.Size; ++i) packet_.Data[i] = ReadByte(&acc);
      } else {
        ReadDataRun(packet_.Data.data(), packet_.Size, &acc);
      }
      if (forms.reply == ReplyForm::kBlock) break;
      uint8_t flag = ReadByte(&acc);
      if (flag != 0x00 && flag != 0x01) return PacketResult::kMalformed;
      end_of_entries = flag == 0x00;
      if (!zeros(3)) return PacketResult::kMalformed;
      break;
    }
  }
  if (ReadByte() != DLE) return PacketResult::kMalformed;
  if (ReadByte(&acc) != ETX) return PacketResult::kMalformed;
  uint16_t lo = ReadByte();
  uint16_t hi = ReadByte();
  packet_.Crc = static_cast<uint16_t>(hi << 8 | lo);
  if (packet_.Crc != acc) return PacketResult::kBadCrc;
  return end_of_entries ? PacketResult::kNoMoreEntries : PacketResult::kReceived;
}

bool TFiler::StoppedReplyEndsInGrace() const {
  // A block's reply is the one long reply (its data unstuffed, as most data is); the
  // others, and a close's request and reply, are a few dozen bytes each.
  constexpr size_t kFrame = kPreamble.size() + 5 + 6 + 4;
  const size_t expected =
      request_code_ == fnReadBlock ? kFrame + static_cast<size_t>(kMaxRequestData) : kFrame;
  const size_t rest = expected > received_bytes_ ? expected - received_bytes_ : 0;
  return LineTime(rest + 2 * kFrame) < kStopGrace;
}

PacketResult TFiler::GetPacket(uint8_t code, uint16_t size, const uint8_t* data) {
  const uint8_t count = static_cast<uint8_t>(packet_.Count);
  // Every attempt sends the same request. A garbled reply may already have written into
  // Data (where the request's data usually lies) before it failed, so the request's data
  // is kept apart for the repeats.
  std::array<uint8_t, kMaxRequestData> request{};
  const uint16_t kept = size <= kMaxRequestData ? size : 0;
  if (kept) std::memcpy(request.data(), data, kept);

  int failed = 0;
  std::optional<PacketResult> outcome;  // none yet
  for (;;) {
    sent_bytes_ = 0;
    received_bytes_ = 0;
    request_code_ = code;
    SendPacket(code, count, size, kept ? request.data() : data);
    // The reply is due once the request is out on the line and the longest reply has had
    // the time it takes at the port's speed, plus one per-byte time-out.
    reply_deadline_ = Deadline::In(LineTime(sent_bytes_ + kLongestReply) + ByteTimeout());
    try {
      outcome = ReceivePacket();
    } catch (const ETimeoutException&) {
      // The attempt failed; the outcome recorded so far stands.
    } catch (...) {
      reply_deadline_ = Deadline::Never();
      throw;
    }
    reply_deadline_ = Deadline::Never();
    if (trace_.IsOpen()) {
      trace_.WriteLine("Got Packet:");
      trace_.WriteLine("Function: " + std::to_string(packet_.Function) + ", Size: " +
                       std::to_string(packet_.Size) + ", Count: " + std::to_string(packet_.Count) +
                       ", Status: " + std::to_string(packet_.Status));
      trace_.Flush();
    }
    if (outcome == PacketResult::kReceived || outcome == PacketResult::kNoMoreEntries) break;
    if (++failed >= 3) break;
  }
  if (trace_.IsOpen()) {
    trace_.WriteLine("Attempts: " + std::to_string(failed));
    trace_.Flush();
  }
  if (failed >= 3) {
    if (outcome == PacketResult::kMalformed) return PacketResult::kMalformed;
    throw ETimeoutException::FromId(16, "GetPacket");
  }
  if (packet_.Function != code) return PacketResult::kWrongFunction;
  if (packet_.Count != count) return PacketResult::kWrongCount;
  packet_.Count = static_cast<uint8_t>(count + 1);
  return outcome == PacketResult::kNoMoreEntries ? PacketResult::kNoMoreEntries
                                                 : PacketResult::kSuccess;
}

}  // namespace filer
