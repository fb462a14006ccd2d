// ReceivePacket over every malformed form of a reply, and what it leaves in the fields.
#include <gtest/gtest.h>

#include "filer.h"
#include "frames.h"
#include "memory_line.h"

using test::Bytes;
using test::Frame;

namespace {

// Feeds raw reply bytes to ReceivePacket and checks which way out it takes: a numbered result, the
// fatal exception or a time-out. Cases builds the byte strings, several by damaging one good
// frame, and EveryForm gives each to a fresh TFiler over a memory line. The later tests check how
// far the search for a frame start reads and which packet fields a reply changes. The bytes are
// queued after the port is open, since a purge empties the line's input.
enum class Expect { kResult, kFatal, kTimeout };

struct ReplyCase {
  const char* name;
  Bytes bytes;
  Expect expect;
  int result;
};

// Changes its own copy, so the good frame stays whole for the next case. Five preamble bytes put
// the header's opening 01 at index 5 and its closing 02 at index 9.
Bytes Replace(Bytes frame, size_t at, uint8_t value) {
  frame[at] = value;
  return frame;
}

// The last byte is 1 from the end, so 0 would index past the frame. DLE is at 4 and ETX at 3, with
// the two CRC bytes behind them.
Bytes Spoil(Bytes frame, size_t from_end, uint8_t value) {
  frame[frame.size() - from_end] = value;
  return frame;
}

std::vector<ReplyCase> Cases() {
  const Bytes two = Frame(64, 0, 0, test::Zeros(2));
  const Bytes entry_end = Frame(9, 0, 0, test::EntryBody(test::EntryRecord(0, 0, 0, {}), 0));
  return {
      {"good two reply", two, Expect::kResult, 1},
      {"entry with end flag", entry_end, Expect::kResult, 2},
      {"header start not 01", Replace(two, 5, 0x07), Expect::kResult, 10},
      {"header end not 02", Replace(two, 9, 0x05), Expect::kFatal, 0},
      {"a zero byte is 01", Frame(64, 0, 0, {0, 1}), Expect::kResult, 10},
      {"six reply with a nonzero byte", Frame(18, 0, 0, {0, 0, 0, 0, 0, 9}), Expect::kResult, 10},
      {"entry flag neither 00 nor 01",
       Frame(9, 0, 0, test::EntryBody(test::EntryRecord(0, 0, 0, {}), 2)), Expect::kResult, 10},
      {"unknown function code", Frame(77, 0, 0, {}), Expect::kResult, 8},
      {"trailer DLE missing", Spoil(two, 4, 0x11), Expect::kResult, 10},
      {"trailer ETX wrong", Spoil(two, 3, 0x04), Expect::kResult, 10},
      {"wrong CRC", Frame(64, 0, 0, test::Zeros(2), 1), Expect::kResult, 11},
      {"block size beyond Data", Frame(12, 0, 0, test::SizedBody(2051)), Expect::kResult, 10},
      {"four SYN bytes miss the preamble",
       Bytes{0x16, 0x16, 0x16, 0x16, 0x10, 0x02, 0x01, 0x40, 0, 0, 0x02, 0, 0, 0x10, 0x03},
       Expect::kTimeout, 0},
      {"a frame cut short", Bytes(two.begin(), two.end() - 3), Expect::kTimeout, 0},
  };
}

TEST(ReplyParser, EveryForm) {
  for (const auto& c : Cases()) {
    filer::TFiler filer;
    auto line = test::AttachMemoryLine(filer);
    filer.OpenPort();
    line->input.assign(c.bytes.begin(), c.bytes.end());
    switch (c.expect) {
      case Expect::kResult:
        EXPECT_EQ(filer::ResultNumber(filer.ReceivePacket()), c.result) << c.name;
        break;
      case Expect::kFatal:
        try {
          filer.ReceivePacket();
          // Reached only when nothing was thrown; without it a normal return would pass unnoticed.
          ADD_FAILURE() << c.name;
        } catch (const filer::EFilerException& e) {
          EXPECT_STREQ(e.what(), "Fatal Data Error!!!!") << c.name;
        }
        break;
      case Expect::kTimeout:
        EXPECT_THROW(filer.ReceivePacket(), filer::ETimeoutException) << c.name;
        break;
    }
  }
}

TEST(ReplyParser, NoiseHuntIsBounded) {
  filer::TFiler filer;
  auto line = test::AttachMemoryLine(filer);
  filer.OpenPort();
  line->input.assign(100000, 0x16);  // never followed by DLE STX
  EXPECT_THROW(filer.ReceivePacket(), filer::ETimeoutException);
  // An endless hunt would also end in ETimeoutException once the input ran dry, so the exception
  // alone proves no bound. The bytes left show that fewer than 20000 of the 100000 were taken.
  EXPECT_GT(line->input.size(), 80000u) << "the hunt gave up long before the stream ended";
}

TEST(ReplyParser, FieldsLandAsTheyArrive) {
  filer::TFiler filer;
  auto line = test::AttachMemoryLine(filer);
  filer.OpenPort();
  Bytes block(300);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  auto reply = Frame(12, 0x10, 0x33, test::BlockBody(block));
  line->input.assign(reply.begin(), reply.end());
  ASSERT_EQ(filer.ReceivePacket(), filer::PacketResult::kReceived);
  EXPECT_EQ(filer.Packet().Function, 12);
  EXPECT_EQ(filer.Packet().Count, 0x10);
  EXPECT_EQ(filer.Packet().Status, 0x33);
  EXPECT_EQ(filer.Packet().Size, 300);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), filer.Packet().Data.begin()));

  // A two reply leaves Size as the block set it; a refused oversize block stores nothing.
  reply = Frame(65, 1, 0, test::Zeros(2));
  line->input.assign(reply.begin(), reply.end());
  ASSERT_EQ(filer.ReceivePacket(), filer::PacketResult::kReceived);
  EXPECT_EQ(filer.Packet().Size, 300);
  // The filler 0xEE differs from block[0], which is 0, so a refused block that was stored would
  // show in Data[0].
  reply = Frame(12, 2, 0, test::BlockBody(Bytes(2051, 0xEE)));
  line->input.assign(reply.begin(), reply.end());
  EXPECT_EQ(filer.ReceivePacket(), filer::PacketResult::kMalformed);
  EXPECT_EQ(filer.Packet().Data[0], block[0]);
}

}  // namespace
