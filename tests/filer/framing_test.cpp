// The bytes on the line: CRC, stuffing in both modes, and whole request frames.
#include <gtest/gtest.h>

#include <cstring>

#include "crc16.h"
#include "filer.h"
#include "frames.h"
#include "memory_line.h"

using test::Bytes;

namespace {

struct CrcCase {
  const char* text;
  uint16_t crc;
};

TEST(Crc, KnownVectors) {
  // Each text goes through both forms, a byte at a time and as one run, and both start from 0.
  const CrcCase cases[] = {{"", 0x0000}, {"123456789", 0xBB3D}, {"A", 0x30C0}};
  for (const auto& c : cases) {
    uint16_t crc = 0;
    for (const char* p = c.text; *p; ++p)
      crc = filer::TFiler::UpdateCrc(crc, static_cast<uint8_t>(*p));
    EXPECT_EQ(crc, c.crc) << c.text;
    EXPECT_EQ(filer::UpdateCrc(0, reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)),
              c.crc);
  }
}

class Framing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The line state is shared with the filer's port: tests queue bytes in its input and read what
    // was sent from its writes.
    line = test::AttachMemoryLine(filer);
    filer.OpenPort();
  }
  // Joins the separate writes, so a comparison covers the bytes and not how they were split.
  Bytes AllWritten() const {
    Bytes all;
    for (const auto& w : line->writes) all.insert(all.end(), w.begin(), w.end());
    return all;
  }
  filer::TFiler filer;
  std::shared_ptr<test::LineState> line;
};

TEST_F(Framing, ConnectRequestIsByteExact) {
  EXPECT_EQ(filer.SendPacket(filer::fnConnect, 0, 0, nullptr), filer::PacketResult::kSent);
  // The CRC is 0xBF10, sent low byte first. Its 0x10 goes out once: the CRC bytes are not stuffed.
  EXPECT_EQ(AllWritten(), (Bytes{0x16, 0x16, 0x16, 0x10, 0x02, 0x01, 0x40, 0x00, 0x01, 0x02, 0x10,
                                 0x03, 0x10, 0xBF}));
  EXPECT_EQ(line->writes.size(), 1u) << "a frame goes out with one write";
}

TEST_F(Framing, ReadBlockRequestStuffsTheCountOnce) {
  EXPECT_EQ(filer.SendPacket(filer::fnReadBlock, 16, 2048, nullptr), filer::PacketResult::kSent);
  // The count 16 is 0x10 and so is doubled, while the 0x10 before 0x02 and before 0x03 marks a
  // frame boundary and stays single. The size 2048 travels low byte first as 00 08.
  EXPECT_EQ(AllWritten(), (Bytes{0x16, 0x16, 0x16, 0x10, 0x02, 0x01, 0x0C, 0x10, 0x10, 0x01, 0x02,
                                 0x00, 0x00, 0x00, 0x08, 0x10, 0x03, 0x53, 0x2A}));
}

TEST_F(Framing, NameAndWriteRequestsCarryTheirData) {
  // The 0x10 inside the name makes the body need stuffing. Frame doubles it by itself, so the
  // expected body lists it once.
  const Bytes name = {'C', ':', 0x10, '*'};
  filer.SendPacket(filer::fnFindFirst, 1, 4, name.data());
  // The far end's view is the same frame as a reply frame with this body.
  Bytes expected = test::Frame(filer::fnFindFirst, 1, 1, {4, 0, 'C', ':', 0x10, '*', 0, 0});
  EXPECT_EQ(AllWritten(), expected);

  line->writes.clear();
  // The size of 2 limits what is taken from the four-byte buffer: only 'C' and ':' follow the size
  // field.
  filer.SendPacket(filer::fnWriteBlock, 2, 2, name.data());
  EXPECT_EQ(AllWritten(), test::Frame(filer::fnWriteBlock, 2, 1, {0, 0, 2, 0, 'C', ':'}));

  line->writes.clear();
  filer.SendPacket(filer::fnCloseFile, 3, 0, nullptr);
  EXPECT_EQ(AllWritten(), test::Frame(filer::fnCloseFile, 3, 1, {0}));
}

TEST_F(Framing, RefusedRequests) {
  // One byte over 2048. The size is checked before anything is written, so the null data pointer
  // does no harm here.
  EXPECT_EQ(filer.SendPacket(filer::fnWriteBlock, 0, 2049, nullptr),
            filer::PacketResult::kTooLarge);
  EXPECT_TRUE(line->writes.empty()) << "nothing is sent for an oversize request";
  // An unknown function is noticed later than an oversize one, only when its body is due, so the
  // line is left with an unfinished frame.
  EXPECT_EQ(filer.SendPacket(99, 0, 0, nullptr), filer::PacketResult::kBadFunction);
  EXPECT_EQ(AllWritten(), (Bytes{0x16, 0x16, 0x16, 0x10, 0x02, 0x01, 99, 0x00, 0x01, 0x02}))
      << "preamble and header have gone out, nothing more";
}

TEST_F(Framing, WriteByteStuffsOnlyInDataMode) {
  uint16_t acc = 0;
  // Passing an accumulator selects data mode: the byte is doubled on the line but enters the CRC
  // once.
  filer.WriteByte(0x10, &acc);
  EXPECT_EQ(AllWritten(), (Bytes{0x10, 0x10}));
  EXPECT_EQ(acc, filer::UpdateCrc(0, 0x10));
  line->writes.clear();
  filer.WriteByte(0x10);
  EXPECT_EQ(AllWritten(), (Bytes{0x10}));
}

TEST_F(Framing, ReadByteUnstuffsOnlyInDataMode) {
  // Three pairs: 10 10 is read as one byte, 10 42 gives 0x10 and drops 0x42, and the last pair is
  // read raw as two bytes.
  line->input = {0x10, 0x10, 0x10, 0x42, 0x10, 0x43};
  uint16_t acc = 0;
  EXPECT_EQ(filer.ReadByte(&acc), 0x10);  // a stuffed pair reads as one byte
  EXPECT_EQ(acc, filer::UpdateCrc(0, 0x10));
  EXPECT_EQ(filer.ReadByte(&acc), 0x10);  // 10 followed by another byte: that byte is lost
  EXPECT_EQ(filer.ReadByte(), 0x10);      // raw mode returns the escape byte at once
  EXPECT_EQ(filer.ReadByte(), 0x43);
}

TEST_F(Framing, ReadTimeoutNamesReadByte) {
  try {
    // No input is queued, so the wait must run out. Another type of exception would pass the
    // handler and fail the test.
    filer.ReadByte();
    FAIL() << "no time-out";
  } catch (const filer::ETimeoutException& e) {
    EXPECT_STREQ(e.what(), "Timeout occurred! [ReadByte]");
  }
}

}  // namespace

namespace {

TEST(Crc, RunsAgreeWithTheByteAtATimeForm) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
  // The sizes lie on and around multiples of 8, with an empty run and a long one that leaves 7
  // over (999 = 124 * 8 + 7). The start value 0x1234 shows that a run carries on from an earlier
  // CRC.
  for (size_t size : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 999u}) {
    uint16_t one = 0x1234;
    for (size_t i = 0; i < size; ++i) one = filer::UpdateCrc(one, data[i]);
    EXPECT_EQ(filer::UpdateCrc(0x1234, data.data(), size), one) << size;
  }
}

}  // namespace
