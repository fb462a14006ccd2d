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

// Tables for eight bytes at a time: kSliced[k][v] is the CRC change of byte value v
// followed by k zero bytes.
constexpr std::array<std::array<uint16_t, 256>, 8> MakeSliced() {
  std::array<std::array<uint16_t, 256>, 8> t{};
  t[0] = MakeTable();
  for (size_t k = 1; k < 8; ++k)
    for (size_t v = 0; v < 256; ++v)
      t[k][v] = static_cast<uint16_t>((t[k - 1][v] >> 8) ^ t[0][t[k - 1][v] & 0xFF]);
  return t;
}

inline constexpr std::array<std::array<uint16_t, 256>, 8> kSliced = MakeSliced();

}  // namespace crc_detail

// Folds one byte into crc and returns the new value; no side effects.
inline uint16_t UpdateCrc(uint16_t crc, uint8_t value) {
  return static_cast<uint16_t>((crc >> 8) ^ crc_detail::kTable[(crc ^ value) & 0xFF]);
}

// Folds a run of bytes into crc, eight bytes a step where it can.
inline uint16_t UpdateCrc(uint16_t crc, const uint8_t* data, size_t size) {
  const auto& t = crc_detail::kSliced;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const uint8_t* p = data + i;
    const uint16_t x = static_cast<uint16_t>(crc ^ (p[0] | p[1] << 8));
    crc = static_cast<uint16_t>(t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^
                                t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; i < size; ++i) crc = UpdateCrc(crc, data[i]);
  return crc;
}

}  // namespace filer
