// CRC-16/ARC (polynomial 0x8005 reflected as 0xA001, initial value 0, no final XOR), the
// checksum of every frame on the palmtop link. Shared by the client and the far end.
// Table-driven, with the same results as the bit-at-a-time definition; inline because it
// runs once for every byte on the line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace filer {

namespace crc_detail {

constexpr uint16_t CrcOfByte(uint16_t crc) {
  for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  return crc;
}

constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) table[i] = CrcOfByte(static_cast<uint16_t>(i));
  return table;
}

inline constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace crc_detail

// Folds one byte into crc and returns the new value; no side effects.
inline uint16_t UpdateCrc(uint16_t crc, uint8_t value) {
  return static_cast<uint16_t>((crc >> 8) ^ crc_detail::kTable[(crc ^ value) & 0xFF]);
}

// Folds a run of bytes into crc.
inline uint16_t UpdateCrc(uint16_t crc, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) crc = UpdateCrc(crc, data[i]);
  return crc;
}

}  // namespace filer
