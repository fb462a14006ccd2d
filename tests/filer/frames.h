// Builds reply frames byte by byte for tests, with every part open to tampering.
#pragma once

#include <cstdint>
#include <vector>

#include "crc16.h"
#include "frame.h"

namespace test {

using Bytes = std::vector<uint8_t>;

// A whole frame: preamble, header (01 fn count status 02), body, 10 03, CRC low/high,
// with every 0x10 of header, body and ETX doubled. crc_delta spoils the CRC on purpose.
inline Bytes Frame(uint8_t function, uint8_t count, uint8_t status, const Bytes& body,
                   uint16_t crc_delta = 0) {
  Bytes out(filer::kPreamble.begin(), filer::kPreamble.end());
  uint16_t crc = 0;
  auto data = [&](uint8_t b) {
    out.push_back(b);
    if (b == filer::DLE) out.push_back(b);
    crc = filer::UpdateCrc(crc, b);
  };
  data(filer::SOH);
  data(function);
  data(count);
  data(status);
  data(filer::STX);
  for (uint8_t b : body) data(b);
  out.push_back(filer::DLE);
  data(filer::ETX);
  crc = static_cast<uint16_t>(crc + crc_delta);
  out.push_back(static_cast<uint8_t>(crc & 0xFF));
  out.push_back(static_cast<uint8_t>(crc >> 8));
  return out;
}

inline Bytes Zeros(size_t n) { return Bytes(n, 0); }

// Bodies of the reply forms.
inline Bytes SizedBody(uint16_t size) {
  return {0, 0, 0, 0, static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size >> 8)};
}
inline Bytes BlockBody(const Bytes& data) {
  Bytes b = SizedBody(static_cast<uint16_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}
inline Bytes EntryBody(const Bytes& record, uint8_t flag) {
  Bytes b = BlockBody(record);
  b.push_back(flag);
  b.insert(b.end(), {0, 0, 0});
  return b;
}

// A directory entry record.
inline Bytes EntryRecord(uint8_t attr, uint32_t date_time, uint32_t size, const Bytes& name) {
  Bytes r(filer::kEntryRecordSize, 0);
  r[filer::kEntryAttrAt] = attr;
  for (int i = 0; i < 4; ++i)
    r[filer::kEntryDateTimeAt + i] = static_cast<uint8_t>(date_time >> (8 * i));
  for (int i = 0; i < 4; ++i) r[filer::kEntrySizeAt + i] = static_cast<uint8_t>(size >> (8 * i));
  for (size_t i = 0; i < name.size() && i < filer::kEntryNameWidth; ++i)
    r[filer::kEntryNameAt + i] = name[i];
  return r;
}

}  // namespace test
