#include "reply_encoder.h"

#include "crc16.h"
#include "frame.h"

namespace palmsim {
namespace {

// Appends bytes in data mode: a 0x10 goes out twice, and every byte enters the CRC once.
class DataWriter {
 public:
  explicit DataWriter(std::vector<uint8_t>* out) : out_(out) {}

  void Byte(uint8_t value) {
    crc_ = filer::UpdateCrc(crc_, value);
    out_->push_back(value);
    if (value == filer::DLE) out_->push_back(value);
  }
  void Zeros(int n) {
    for (int i = 0; i < n; ++i) Byte(0);
  }
  void Word(uint16_t value) {
    Byte(static_cast<uint8_t>(value & 0xFF));
    Byte(static_cast<uint8_t>(value >> 8));
  }
  void Bytes(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) Byte(data[i]);
  }
  uint16_t crc() const { return crc_; }

 private:
  std::vector<uint8_t>* out_;
  uint16_t crc_ = 0;
};

}  // namespace

bool EncodeReply(const Reply& reply, std::vector<uint8_t>* out) {
  out->clear();
  filer::FunctionForms forms{};
  if (!filer::FormsOf(reply.function, &forms)) return false;
  out->reserve(32 + 2 * static_cast<size_t>(reply.size));
  out->insert(out->end(), filer::kPreamble.begin(), filer::kPreamble.end());

  DataWriter writer(out);
  writer.Byte(filer::SOH);
  writer.Byte(reply.function);
  writer.Byte(reply.count);
  writer.Byte(reply.status);
  writer.Byte(filer::STX);
  using filer::ReplyForm;
  switch (forms.reply) {
    case ReplyForm::kTwo: writer.Zeros(2); break;
    case ReplyForm::kSix: writer.Zeros(6); break;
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
  out->push_back(filer::DLE);  // trailer DLE: raw, outside the CRC
  writer.Byte(filer::ETX);
  const uint16_t crc = writer.crc();
  out->push_back(static_cast<uint8_t>(crc & 0xFF));  // CRC: raw, never stuffed
  out->push_back(static_cast<uint8_t>(crc >> 8));
  return true;
}

}  // namespace palmsim
