#include "reply_encoder.h"

#include <algorithm>

#include "crc16.h"
#include "frame.h"

namespace palmsim {
namespace {

// Writes bytes in data mode into a buffer with room for the worst case: a 0x10 goes out
// twice, and every byte enters the CRC once.
class DataWriter {
 public:
  explicit DataWriter(uint8_t* at) : at_(at) {}

  void Byte(uint8_t value) {
    crc_ = filer::UpdateCrc(crc_, value);
    *at_++ = value;
    if (value == filer::DLE) *at_++ = value;
  }
  void Zeros(int n) {
    for (int i = 0; i < n; ++i) Byte(0);
  }
  void Word(uint16_t value) {
    Byte(static_cast<uint8_t>(value & 0xFF));
    Byte(static_cast<uint8_t>(value >> 8));
  }
  void Bytes(const uint8_t* data, size_t size) {
    crc_ = filer::UpdateCrc(crc_, data, size);
    for (size_t i = 0; i < size; ++i) {
      *at_++ = data[i];
      if (data[i] == filer::DLE) *at_++ = data[i];
    }
  }
  void Raw(uint8_t value) { *at_++ = value; }
  uint16_t crc() const { return crc_; }
  uint8_t* at() const { return at_; }

 private:
  uint8_t* at_;
  uint16_t crc_ = 0;
};

}  // namespace

bool EncodeReply(const Reply& reply, std::vector<uint8_t>* out) {
  out->clear();
  filer::FunctionForms forms{};
  if (!filer::FormsOf(reply.function, &forms)) return false;
  // Preamble, 5 header bytes, 10 payload bytes besides the data, trailer and CRC, each
  // header and payload byte possibly doubled.
  out->resize(filer::kPreamble.size() + 2 * (5 + 10 + static_cast<size_t>(reply.size) + 1) + 3);
  uint8_t* const start = out->data();
  std::copy(filer::kPreamble.begin(), filer::kPreamble.end(), start);

  DataWriter writer(start + filer::kPreamble.size());
  writer.Byte(filer::SOH);
  writer.Byte(reply.function);
  writer.Byte(reply.count);
  writer.Byte(reply.status);
  writer.Byte(filer::STX);
  using filer::ReplyForm;
  switch (forms.reply) {
    case ReplyForm::kTwo:
      writer.Zeros(2);
      break;
    case ReplyForm::kSix:
      writer.Zeros(6);
      break;
    case ReplyForm::kSized:
      writer.Zeros(4);
      writer.Word(reply.size);
      break;
    case ReplyForm::kBlock:
    case ReplyForm::kEntry:
      writer.Zeros(4);
      writer.Word(reply.size);
      writer.Bytes(reply.data, reply.size);
      if (forms.reply == ReplyForm::kEntry) {
        writer.Byte(reply.flag);
        writer.Zeros(3);
      }
      break;
  }
  writer.Raw(filer::DLE);  // trailer DLE: raw, outside the CRC
  writer.Byte(filer::ETX);
  const uint16_t crc = writer.crc();
  writer.Raw(static_cast<uint8_t>(crc & 0xFF));  // CRC: raw, never stuffed
  writer.Raw(static_cast<uint8_t>(crc >> 8));
  out->resize(static_cast<size_t>(writer.at() - start));
  return true;
}

}  // namespace palmsim
