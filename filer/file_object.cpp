/*
 * Stores an entry's raw DOS fields and decodes its attribute byte into a set of TFileAttr values.
 */
#include "file_object.h"

namespace filer {

void TFileObject::Init(uint8_t attr, uint32_t date_time, uint32_t size) {
  Attr = attr;
  DateTime = date_time;
  SizeField = size;
}

TFileType TFileObject::Attributes() const {
  // Indexed by bit number: Attr 0x21 gives ftReadOnly and ftArchive.
  static constexpr TFileAttr kByBit[] = {TFileAttr::ftReadOnly,  TFileAttr::ftHidden,
                                         TFileAttr::ftSystem,    TFileAttr::ftVolumeID,
                                         TFileAttr::ftDirectory, TFileAttr::ftArchive};
  TFileType set;
  for (unsigned bit = 0; bit < 6; ++bit)
    if (Attr & (1u << bit)) set.Include(kByBit[bit]);
  // Bits 6 and 7 are ignored, so 0x80 alone also gives ftNormal.
  if (set.Empty()) set.Include(TFileAttr::ftNormal);
  return set;
}

}  // namespace filer
