// CRC-16/ARC (polynomial 0x8005 reflected as 0xA001, initial value 0, no final XOR), the
// checksum of every frame on the palmtop link. Shared by the client and the far end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace filer {

// Folds one byte into crc and returns the new value; no side effects.
uint16_t UpdateCrc(uint16_t crc, uint8_t value);

// Folds a run of bytes into crc.
uint16_t UpdateCrc(uint16_t crc, const uint8_t* data, size_t size);

}  // namespace filer
