// The far end's frame codec: requests decoded from the exact bytes a client sends, in any
// pieces and after noise; every broken request dropped without harming the next; replies
// framed with stuffing where it belongs and nowhere else.
#include <gtest/gtest.h>

#include "reply_encoder.h"
#include "request_decoder.h"
#include "wire.h"

namespace {

using wire::Bytes;

// Checks both directions of the framing. For requests, a test feeds raw bytes to the fixture's
// decoder, whose callback copies what it delivers into got, and then compares got and, in two
// tests, the decoder's counters. For replies, the encoder's output is compared with bytes written
// out by hand, or read back through wire::ParseReply.
struct Decoded {
  uint8_t function, count;
  uint16_t size;
  Bytes data;
};

class Decoder : public ::testing::Test {
 protected:
  // The callback fills got, which is declared below and so constructed later; that holds as long
  // as it runs from Feed and not from the decoder's constructor.
  palmsim::RequestDecoder decoder{[this](const palmsim::DecodedRequest& r) {
    const auto data = r.Data();
    got.push_back({r.function, r.count, r.size, Bytes(data.begin(), data.end())});
  }};
  std::vector<Decoded> got;

  void Feed(const Bytes& bytes) { decoder.Feed(bytes.data(), bytes.size()); }
};

TEST_F(Decoder, TheClientsOwnFramesWholeAndByteByByte) {
  // The connect request with count 0 (its CRC's low byte 10 is sent once), and a block
  // request with count 16 for 2048 bytes (the count is stuffed).
  const Bytes connect = {0x16, 0x16, 0x16, 0x10, 0x02, 0x01, 0x40,
                         0x00, 0x01, 0x02, 0x10, 0x03, 0x10, 0xBF};
  // The two bytes before 10 03 are the size, low byte first: 00 08 is 0x0800, or 2048.
  const Bytes read_block = {0x16, 0x16, 0x16, 0x10, 0x02, 0x01, 0x0C, 0x10, 0x10, 0x01,
                            0x02, 0x00, 0x00, 0x00, 0x08, 0x10, 0x03, 0x53, 0x2A};
  Feed(connect);
  // One byte per call makes the decoder keep its state across calls, even between the two 10s of
  // the stuffed count.
  for (uint8_t b : read_block) decoder.Feed(&b, 1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].function, 64);
  EXPECT_EQ(got[0].count, 0);
  EXPECT_EQ(got[1].function, 12);
  EXPECT_EQ(got[1].count, 16);
  EXPECT_EQ(got[1].size, 2048);  // what is wanted
  // A read request carries a size but no block, so size and data.size() differ here.
  EXPECT_TRUE(got[1].data.empty());
  EXPECT_EQ(decoder.stats().requests, 2u);
}

TEST_F(Decoder, NamesAndBlocksFullOfEscapeBytes) {
  std::string block(2048, '\x10');
  // Leaves pairs of 0x10 between the replaced bytes. Where the low byte of i is itself 0x10, as at
  // 528, the run is five long (526 to 530), so odd and even runs are both unstuffed.
  for (size_t i = 0; i < block.size(); i += 3) block[i] = static_cast<char>(i);
  Feed(wire::FrameRequest(21, 0x10, wire::WritePayload(block)));
  Feed(wire::FrameRequest(18, 3, wire::NamePayload("C:\\\x10\\*.*")));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::string(got[0].data.begin(), got[0].data.end()), block);
  EXPECT_EQ(got[0].count, 0x10);
  EXPECT_EQ(std::string(got[1].data.begin(), got[1].data.end()), "C:\\\x10\\*.*");
}

TEST_F(Decoder, NoiseAndLongerSynRunsBeforeAFrame) {
  // The noise holds a lone 16 with 10 02 after it, which must not pass for a frame start, and ends
  // in five 16s that run into the frame's own.
  Bytes noisy = {0x00, 0x16, 0x10, 0x02, 0xFF, 0x16, 0x16, 0x16, 0x16, 0x16};
  const Bytes frame = wire::FrameRequest(65, 7, {});
  noisy.insert(noisy.end(), frame.begin(), frame.end());
  Feed(noisy);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].function, 65);
  EXPECT_EQ(got[0].count, 7);
}

TEST_F(Decoder, BrokenRequestsAreDroppedAndTheNextStillArrives) {
  struct Case {
    const char* what;
    Bytes frame;
    uint64_t palmsim::DecoderStats::*counter;
  };
  // Takes the frame by value, so the shared hangup frame stays intact for the next case.
  auto with = [](Bytes frame, size_t at, uint8_t value) {
    frame[at] = value;
    return frame;
  };
  // Function 65 and count 1 need no stuffing, which fixes the offsets used below: 5 header start,
  // 6 function, 7 count, 8 status, 9 header end, 10 and 11 trailer, then the CRC.
  const Bytes hangup = wire::FrameRequest(65, 1, {});
  Bytes oversize = wire::FrameRequest(3, 1, wire::NamePayload(std::string(2049, 'A')));
  Bytes oversize_write = wire::FrameRequest(21, 1, wire::WritePayload(std::string(2049, 'A')));
  // Patched frames keep their old CRC, yet those with a broken structure must count as malformed
  // and not as bad_crc. For the lone DLE, the function byte becomes 10 and is followed by the
  // count 01 instead of a second 10.
  const Case cases[] = {
      {"wrong CRC", with(hangup, hangup.size() - 1, 0x00), &palmsim::DecoderStats::bad_crc},
      {"header start not 01", with(hangup, 5, 0x04), &palmsim::DecoderStats::malformed},
      {"status not 01", with(hangup, 8, 0x00), &palmsim::DecoderStats::malformed},
      {"header end not 02", with(hangup, 9, 0x04), &palmsim::DecoderStats::malformed},
      {"unknown function", wire::FrameRequest(99, 1, {}), &palmsim::DecoderStats::unknown_function},
      {"trailer without DLE", with(hangup, 10, 0x04), &palmsim::DecoderStats::malformed},
      {"trailer not ETX", with(hangup, 11, 0x04), &palmsim::DecoderStats::malformed},
      {"zero form not 00", wire::FrameRequest(1, 1, {0x01}), &palmsim::DecoderStats::malformed},
      {"name not closed by 00 00", wire::FrameRequest(4, 1, {1, 0, 'A', 0, 1}),
       &palmsim::DecoderStats::malformed},
      {"read form not 00 00", wire::FrameRequest(12, 1, {1, 0, 0, 8}),
       &palmsim::DecoderStats::malformed},
      {"write form not 00 00", wire::FrameRequest(21, 1, {0, 1, 1, 0, 'x'}),
       &palmsim::DecoderStats::malformed},
      {"lone DLE in data", with(hangup, 6, 0x10), &palmsim::DecoderStats::malformed},
      {"name above 2048 bytes", oversize, &palmsim::DecoderStats::oversize},
      {"block above 2048 bytes", oversize_write, &palmsim::DecoderStats::oversize},
  };
  const Bytes good = wire::FrameRequest(64, 2, {});
  for (const auto& c : cases) {
    got.clear();
    decoder.Reset();
    // Read after Reset and compared as a difference, so the check holds whether or not Reset
    // clears the counters.
    const uint64_t before = decoder.stats().*c.counter;
    Feed(c.frame);
    // Follows with no Reset in between: the decoder has to find the next frame start by itself.
    Feed(good);
    EXPECT_EQ(decoder.stats().*c.counter, before + 1) << c.what;
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0].function, 64) << c.what;
  }
}

TEST(ReplyEncoder, StuffsTheDataPartButNotTheCrc) {
  Bytes frame;
  ASSERT_TRUE(palmsim::EncodeReply({64, 0, 0, 0, nullptr, 0}, &frame));
  uint16_t crc = 0;
  // The CRC starts at 0 and runs from the 01 after 10 02 up to and including the 03; the 10 before
  // that 03 is left out. It is sent low byte first.
  for (uint8_t b : {0x01, 0x40, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03}) {
    crc = filer::UpdateCrc(crc, static_cast<uint8_t>(b));
  }
  const Bytes expected = {0x16,
                          0x16,
                          0x16,
                          0x10,
                          0x02,
                          0x01,
                          0x40,
                          0x00,
                          0x00,
                          0x02,
                          0x00,
                          0x00,
                          0x10,
                          0x03,
                          static_cast<uint8_t>(crc & 0xFF),
                          static_cast<uint8_t>(crc >> 8)};
  EXPECT_EQ(frame, expected);

  // A count, status and data bytes of 0x10 go out twice; the CRC bytes never do.
  const uint8_t data[3] = {0x10, 0x41, 0x10};
  // Reuses the filled frame, so the head comparison also shows that the encoder replaces old
  // content instead of appending to it.
  ASSERT_TRUE(palmsim::EncodeReply({12, 0x10, 0x10, 3, data, 0}, &frame));
  const Bytes head(frame.begin(), frame.begin() + 12);
  EXPECT_EQ(head, (Bytes{0x16, 0x16, 0x16, 0x10, 0x02, 0x01, 0x0C, 0x10, 0x10, 0x10, 0x10, 0x02}));
  // A function without a reply form is refused, and the bytes left from the call above must be
  // gone.
  EXPECT_EQ(palmsim::EncodeReply({99, 0, 0, 0, nullptr, 0}, &frame), false);
  EXPECT_TRUE(frame.empty());
}

TEST(ReplyEncoder, EveryReplyFormParsesBack) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  const uint8_t codes[] = {1, 3, 4, 8, 9, 10, 11, 12, 14, 18, 21, 22, 64, 65};
  for (uint8_t code : codes) {
    // One reply with all fields set serves each code; the form decides which of them are sent, so
    // only those are compared below.
    palmsim::Reply reply{code, 0x10, 5, 256, all.data(), 1};
    filer::FunctionForms forms{};
    filer::FormsOf(code, &forms);
    Bytes frame;
    ASSERT_TRUE(palmsim::EncodeReply(reply, &frame));
    wire::ParsedReply parsed;
    size_t pos = 0;
    ASSERT_EQ(wire::ParseReply(frame, &pos, &parsed), wire::Parse::kComplete) << int(code);
    // Nothing may be left over after the parsed frame.
    EXPECT_EQ(pos, frame.size());
    EXPECT_EQ(parsed.function, code);
    EXPECT_EQ(parsed.count, 0x10);
    EXPECT_EQ(parsed.status, 5);
    if (forms.reply == filer::ReplyForm::kBlock || forms.reply == filer::ReplyForm::kEntry) {
      EXPECT_EQ(parsed.data, all) << int(code);
    }
    if (forms.reply == filer::ReplyForm::kSized) {
      EXPECT_EQ(parsed.size, 256);
    }
    if (forms.reply == filer::ReplyForm::kEntry) {
      EXPECT_EQ(parsed.flag, 1);
    }
  }
}

}  // namespace
