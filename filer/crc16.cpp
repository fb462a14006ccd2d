/*
 * Folds bytes into a 16-bit CRC through a 256-entry table built at compile time, so each byte
 * costs one lookup instead of eight shifts.
 */
#include "crc16.h"

#include <array>

namespace filer {
namespace {

// The bit-at-a-time definition, evaluated once per byte value at compile time.
constexpr uint16_t CrcOfByte(uint16_t crc) {
  for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  return crc;
}

constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) table[i] = CrcOfByte(static_cast<uint16_t>(i));
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

// The low byte of crc XOR value picks the entry: from crc 0, value 1 gives kTable[1], 0xC0C1.
uint16_t UpdateCrc(uint16_t crc, uint8_t value) {
  return static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ value) & 0xFF]);
}

uint16_t UpdateCrc(uint16_t crc, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) crc = UpdateCrc(crc, data[i]);
  return crc;
}

}  // namespace filer
