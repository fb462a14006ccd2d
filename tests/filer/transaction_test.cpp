// GetPacket: attempts, results and the frame-count rule, against scripted replies.
#include <gtest/gtest.h>

#include "filer.h"
#include "frames.h"
#include "memory_line.h"

using test::Bytes;
using test::Frame;

namespace {

// Each test gets a new filer on an in-memory line: replies queued by Script are what the filer
// receives, and line->writes keeps one entry per request sent, so its size is the number of
// attempts. The count starts at 0, which is why first replies are scripted with count 0.
class Transaction : public ::testing::Test {
 protected:
  void SetUp() override {
    line = test::AttachMemoryLine(filer);
    filer.OpenPort();
  }
  void Script(std::initializer_list<Bytes> replies) {
    for (const auto& r : replies) line->replies.push_back(r);
  }
  filer::TFiler filer;
  std::shared_ptr<test::LineState> line;
};

TEST_F(Transaction, SuccessAdvancesTheCount) {
  Script({Frame(64, 0, 0, test::Zeros(2))});
  EXPECT_EQ(filer.GetPacket(64, 0, nullptr), filer::PacketResult::kSuccess);
  EXPECT_EQ(filer.Packet().Count, 1);
  EXPECT_EQ(line->writes.size(), 1u);
}

TEST_F(Transaction, CountWrapsAfter255) {
  // Counts 0 to 255 are used once, then 0 and 1 again, so the 258th success leaves the count at 2.
  for (int i = 0; i < 258; ++i) {
    // The reply has to carry the request's count, so it is read afresh before each exchange.
    uint8_t count = static_cast<uint8_t>(filer.Packet().Count);
    Script({Frame(22, count, 0, test::Zeros(6))});
    ASSERT_EQ(filer.GetPacket(22, 0, nullptr), filer::PacketResult::kSuccess) << i;
  }
  EXPECT_EQ(filer.Packet().Count, 258 % 256);
}

TEST_F(Transaction, ThreeMalformedRepliesGive10) {
  const Bytes bad = Frame(64, 0, 0, {0, 1});
  Script({bad, bad, bad});
  // Three malformed replies use up the attempts and come back as a result, whereas three wrong
  // CRCs or silence throw.
  EXPECT_EQ(filer.GetPacket(64, 0, nullptr), filer::PacketResult::kMalformed);
  ASSERT_EQ(line->writes.size(), 3u);
  EXPECT_EQ(line->writes[0], line->writes[2]) << "the same request every time";
}

TEST_F(Transaction, WrongCrcIsRetriedThenTimesOut) {
  // The last argument spoils the CRC of an otherwise good frame.
  const Bytes bad = Frame(64, 0, 0, test::Zeros(2), 1);
  Script({bad, bad, bad});
  try {
    filer.GetPacket(64, 0, nullptr);
    FAIL();
  } catch (const filer::ETimeoutException& e) {
    EXPECT_STREQ(e.what(), "Timeout occurred! [GetPacket]");
  }
  EXPECT_EQ(line->writes.size(), 3u);
}

TEST_F(Transaction, WrongCrcOnceThenGood) {
  Script({Frame(64, 0, 0, test::Zeros(2), 1), Frame(64, 0, 0, test::Zeros(2))});
  EXPECT_EQ(filer.GetPacket(64, 0, nullptr), filer::PacketResult::kSuccess);
  EXPECT_EQ(line->writes.size(), 2u);
}

TEST_F(Transaction, SilenceTimesOutAfterThreeAttempts) {
  EXPECT_THROW(filer.GetPacket(64, 0, nullptr), filer::ETimeoutException);
  EXPECT_EQ(line->writes.size(), 3u);
}

TEST_F(Transaction, MalformedThenSilentStillGives10) {
  // Nothing is queued for the later attempts; the malformed result outlasts their silence instead
  // of turning into a timeout.
  Script({Frame(64, 0, 0, {0, 1})});
  EXPECT_EQ(filer.GetPacket(64, 0, nullptr), filer::PacketResult::kMalformed);
}

TEST_F(Transaction, FatalDataErrorIsNotRetried) {
  Bytes reply = Frame(64, 0, 0, test::Zeros(2));
  // Patched into the finished frame, so Frame does not recompute the CRC for it.
  reply[9] = 0x04;
  Script({reply});
  EXPECT_THROW(filer.GetPacket(64, 0, nullptr), filer::EFilerException);
  EXPECT_EQ(line->writes.size(), 1u);
}

TEST_F(Transaction, WrongFunctionOrCountKeepsTheReplysCount) {
  // Function and count are both wrong here, and the function decides the result; the count 9 is
  // still taken over.
  Script({Frame(12, 9, 0, test::BlockBody({}))});  // a late reply to another request
  EXPECT_EQ(filer.GetPacket(22, 0, nullptr), filer::PacketResult::kWrongFunction);
  EXPECT_EQ(filer.Packet().Count, 9);
  Script({Frame(22, 4, 0, test::Zeros(6))});
  EXPECT_EQ(filer.GetPacket(22, 0, nullptr), filer::PacketResult::kWrongCount);
  EXPECT_EQ(filer.Packet().Count, 4);
  // The next request carries the count of the last reply received.
  Script({Frame(22, 4, 0, test::Zeros(6))});
  EXPECT_EQ(filer.GetPacket(22, 0, nullptr), filer::PacketResult::kSuccess);
  // Byte 7 of a request is its count: 4 from the mismatched reply, not 9 or 10.
  EXPECT_EQ(line->writes.back()[7], 4);
}

TEST_F(Transaction, EndFlagGives2AndAdvances) {
  Script({Frame(9, 0, 0, test::EntryBody(test::EntryRecord(0, 0, 0, {}), 0))});
  EXPECT_EQ(filer.GetPacket(9, 0, nullptr), filer::PacketResult::kNoMoreEntries);
  EXPECT_EQ(filer.Packet().Count, 1);
}

TEST_F(Transaction, RepeatsSendTheOriginalDataAfterAGarbledReply) {
  // A reply that parses as a block (function 12) but fails its CRC has written into Data
  // before failing; the repeated write request must still carry the original bytes.
  const uint8_t data[] = {'a', 'b', 'c', 'd'};
  Script({Frame(12, 0, 0, test::BlockBody({'X', 'X', 'X', 'X'}), 1),
          Frame(21, 0, 0, test::SizedBody(4))});
  // Both replies carry count 0, as the garbled one must not move the count, or the repeat would
  // differ from the first request.
  EXPECT_EQ(filer.GetPacket(21, 4, data), filer::PacketResult::kSuccess);
  ASSERT_EQ(line->writes.size(), 2u);
  EXPECT_EQ(line->writes[0], line->writes[1]);
}

}  // namespace
