// Directory entries: attribute sets and packed dates.
#include "file_object.h"

#include <gtest/gtest.h>

using filer::TFileAttr;

namespace {

TEST(FileObject, AttributeSets) {
  struct Case {
    uint8_t attr;
    std::vector<TFileAttr> members;
  };
  // 0xC0 sets only bits that name no member, so it reads as a normal file, just as 0x00 does. 0x0E
  // is 0x02, 0x04 and 0x08 together.
  const Case cases[] = {
      {0x00, {TFileAttr::ftNormal}},
      {0x10, {TFileAttr::ftDirectory}},
      {0x21, {TFileAttr::ftReadOnly, TFileAttr::ftArchive}},
      {0xC0, {TFileAttr::ftNormal}},
      {0x0E, {TFileAttr::ftHidden, TFileAttr::ftSystem, TFileAttr::ftVolumeID}},
  };
  for (const auto& c : cases) {
    filer::TFileObject o;
    o.Init(c.attr, 0, 0);
    filer::TFileType expected;
    for (auto m : c.members) expected.Include(m);
    EXPECT_TRUE(o.Attributes() == expected) << int(c.attr);
  }
}

TEST(FileObject, PackedDate) {
  filer::TFileObject o;
  // Before Init the date bits read as zero, and the year field counts from 1980.
  EXPECT_EQ(o.Day(), 0);
  EXPECT_EQ(o.Month(), 0);
  EXPECT_EQ(o.Year(), 1980);
  const uint32_t date = (16u << 9) | (7u << 5) | 4u;  // 4 July 1996
  // The time half is all ones, so a time bit leaking into the date would change the day.
  o.Init(0, date << 16 | 0xFFFF, 1234);
  EXPECT_EQ(o.Day(), 4);
  EXPECT_EQ(o.Month(), 7);
  EXPECT_EQ(o.Year(), 1996);
  EXPECT_EQ(o.Size(), 1234);
  o.Init(0, 0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(o.Year(), 1980 + 127);
  EXPECT_EQ(o.Size(), 0xFFFFFFFFu) << "the largest size a DOS file can have, not -1";
}

}  // namespace
