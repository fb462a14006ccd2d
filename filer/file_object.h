// One remote directory entry: the DOS attribute byte, the packed date and time, and the
// size, as the palmtop's directory search delivers them. A listing is a list of names,
// each carrying its TFileObject.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace filer {

// The largest size the palmtop can list for a file: its entry record holds 32 bits.
inline constexpr uint64_t kLargestRemoteFileSize = 0xFFFFFFFFu;

enum class TFileAttr {
  ftReadOnly,
  ftHidden,
  ftSystem,
  ftVolumeID,
  ftDirectory,
  ftArchive,
  ftNormal
};

// A set of TFileAttr members.
class TFileType {
 public:
  TFileType() = default;
  void Include(TFileAttr a) { bits_ |= Bit(a); }
  bool Contains(TFileAttr a) const { return (bits_ & Bit(a)) != 0; }
  bool Empty() const { return bits_ == 0; }
  bool operator==(const TFileType&) const = default;

 private:
  static unsigned Bit(TFileAttr a) { return 1u << static_cast<unsigned>(a); }
  unsigned bits_ = 0;
};

class TFileObject {
 public:
  TFileObject() = default;
  void Init(uint8_t attr, uint32_t date_time, uint32_t size);

  // Day of month, month and year from the packed date in the high half of DateTime.
  int Day() const { return static_cast<int>((DateTime >> 16) & 31); }
  int Month() const { return static_cast<int>((DateTime >> 21) & 15); }
  int Year() const { return static_cast<int>((DateTime >> 25) & 127) + 1980; }
  // The size as listed: all 32 bits, so that files of 2 GiB and more keep their size.
  uint32_t Size() const { return SizeField; }
  // The members for the bits 0x01..0x20 of Attr, or ftNormal alone when none is set.
  TFileType Attributes() const;

  uint8_t Attr = 0;
  uint32_t DateTime = 0;
  uint32_t SizeField = 0;  // the entry's "Size" field; Size() reads it
};

struct TFileListEntry {
  std::string Name;
  TFileObject Object;
};

// A string list whose entries carry a TFileObject each.
using TFileList = std::vector<TFileListEntry>;

}  // namespace filer
