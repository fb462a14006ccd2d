// The byte layer of TFiler: single bytes in and out, with the stuffing rule and the CRC
// applied in data mode, and a trace entry per byte in debug mode. Reads take what is
// already waiting in one system call and hand it out byte by byte; inside SendPacket the
// bytes of a frame are gathered and written with one call. The bytes on the line and the
// per-byte time-out are the same as with one system call per byte.
#include <algorithm>
#include <cstring>

#include "crc16.h"
#include "filer.h"
#include "stop_request.h"
#include "string_table.h"
#include "trace.h"

namespace filer {

uint16_t TFiler::UpdateCrc(uint16_t crc, uint8_t value) { return filer::UpdateCrc(crc, value); }

uint8_t TFiler::ReadByte(uint16_t* acc) {
  auto next = [this]() -> uint8_t {
    if (rx_pos_ == rx_len_) {
      if (!PortHandle) throw EFilerException::FromId(12);
      // Each byte may take the per-byte time-out, but the reply as a whole may not take
      // longer than its attempt allows: a far end that drips bytes cannot hold the link.
      if (reply_deadline_.Passed()) throw ETimeoutException::FromId(16, "ReceivePacket");
      size_t got = 0;
      switch (PortHandle->Read(rx_.data(), rx_.size(), &got)) {
        case LineResult::kOk:
          break;
        case LineResult::kTimeout:
          throw ETimeoutException::FromId(16, "ReadByte");
        case LineResult::kError:
          throw EFilerException::FromId(12);
        case LineResult::kStopped:
          throw EStopped();
      }
      rx_pos_ = 0;
      rx_len_ = got;
      received_bytes_ += got;
    }
    return rx_[rx_pos_++];
  };

  uint8_t value = next();
  if (acc) {
    if (value == DLE) {
      // The second half of a stuffed escape byte; its value and its absence go unchecked.
      try {
        next();
      } catch (const std::exception&) {
      }
    }
    *acc = UpdateCrc(*acc, value);
  }
  if (trace_.IsOpen()) trace_.WriteByteEntry('r', value);
  return value;
}

void TFiler::WriteByte(uint8_t value, uint16_t* acc) {
  const bool doubled = acc && value == DLE;
  if (tx_len_ + 2 > tx_.size()) FlushOutput();
  tx_[tx_len_++] = value;
  if (doubled) tx_[tx_len_++] = value;
  if (acc) *acc = UpdateCrc(*acc, value);
  // Traced once it has gone out: FlushOutput writes the entries of the bytes sent.
  if (trace_.IsOpen()) tx_trace_.push_back({value, static_cast<uint8_t>(doubled ? 2 : 1)});
  if (!batching_) FlushOutput();
}

void TFiler::TraceSent(size_t written) {
  size_t out = 0;
  for (const auto& [value, on_line] : tx_trace_) {
    out += on_line;
    if (out > written) break;
    trace_.WriteByteEntry('s', value);
  }
  tx_trace_.clear();
}

void TFiler::ReadDataRun(uint8_t* out, size_t size, uint16_t* acc) {
  size_t i = 0;
  while (i < size) {
    const size_t waiting = rx_len_ - rx_pos_;
    if (waiting == 0) {
      out[i++] = ReadByte(acc);  // waits for the line
      continue;
    }
    const uint8_t* src = rx_.data() + rx_pos_;
    size_t run = std::min(waiting, size - i);
    const void* escape = std::memchr(src, DLE, run);
    if (escape) run = static_cast<size_t>(static_cast<const uint8_t*>(escape) - src);
    std::memcpy(out + i, src, run);
    *acc = filer::UpdateCrc(*acc, src, run);
    rx_pos_ += run;
    i += run;
    if (escape) out[i++] = ReadByte(acc);  // ReadByte takes the stuffed pair
  }
}

void TFiler::WriteDataRun(const uint8_t* data, size_t size, uint16_t* acc) {
  *acc = filer::UpdateCrc(*acc, data, size);
  size_t i = 0;
  while (i < size) {
    // Room for the longest run plus its doubled escape byte, else send what is gathered.
    if (tx_len_ + 2 > tx_.size()) FlushOutput();
    size_t run = std::min(size - i, tx_.size() - tx_len_ - 1);
    const void* escape = std::memchr(data + i, DLE, run);
    if (escape) run = static_cast<size_t>(static_cast<const uint8_t*>(escape) - (data + i)) + 1;
    std::memcpy(tx_.data() + tx_len_, data + i, run);
    tx_len_ += run;
    i += run;
    if (escape) tx_[tx_len_++] = DLE;  // the escape byte goes out twice
  }
  if (!batching_) FlushOutput();
}

void TFiler::FlushOutput() {
  size_t size = tx_len_;
  tx_len_ = 0;
  if (size == 0) return;
  if (!PortHandle) {
    tx_trace_.clear();
    throw EFilerException::FromId(13);
  }
  size_t written = 0;
  const LineResult result = PortHandle->Write(tx_.data(), size, &written);
  sent_bytes_ += written;
  if (!tx_trace_.empty()) TraceSent(written);
  switch (result) {
    case LineResult::kOk:
      return;
    case LineResult::kTimeout:
      throw EFilerException::FromId(16, "WriteByte");
    case LineResult::kError:
      throw EFilerException::FromId(13);
    case LineResult::kStopped:
      throw EStopped();
  }
}

}  // namespace filer
