// Byte counts past 2 GiB in a receive and a send, over an in-memory line that answers each
// request at once: the sizes and counts go beyond the range of a signed 32-bit number
// within seconds, where a far end on a pseudo-terminal needs minutes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "filer.h"
#include "frames.h"
#include "memory_line.h"

namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Frame;

constexpr uint64_t kSize = (uint64_t{2} << 30) + 100;

// Answers every request as a far end whose open file holds kSize zero bytes, from frames
// made once for each count (a block of zeros needs no escape bytes).
class ZerosFarEnd {
 public:
  explicit ZerosFarEnd(test::LineState& line) {
    for (int count = 0; count < 256; ++count) {
      const auto c = static_cast<uint8_t>(count);
      full_[c] = Frame(filer::fnReadBlock, c, 0, test::BlockBody(Bytes(2048, 0)));
      kept_[c] = Frame(filer::fnWriteBlock, c, 0, test::SizedBody(2048));
    }
    line.on_write = [this](test::LineState& state) { Answer(state); };
  }

 private:
  void Answer(test::LineState& state) {
    const Bytes& request = state.writes.back();
    const uint8_t function = request[filer::kPreamble.size() + 1];
    const uint8_t count = request[filer::kPreamble.size() + 2];
    const Bytes* reply = nullptr;
    Bytes other;
    if (function == filer::fnReadBlock && left_ >= 2048) {
      left_ -= 2048;
      reply = &full_[count];
    } else if (function == filer::fnReadBlock) {
      other = Frame(function, count, 0, test::BlockBody(Bytes(left_, 0)));
      left_ = 0;
    } else if (function == filer::fnWriteBlock && request.size() > 2048) {
      reply = &kept_[count];
    } else if (function == filer::fnWriteBlock) {
      other = Frame(function, count, 0, test::SizedBody(100));
    } else {
      filer::FunctionForms forms{};
      filer::FormsOf(function, &forms);
      other = Frame(function, count, 0,
                    forms.reply == filer::ReplyForm::kTwo ? test::Zeros(2) : test::Zeros(6));
    }
    if (!reply) reply = &other;
    state.input.insert(state.input.end(), reply->begin(), reply->end());
    state.writes.clear();
  }

  uint64_t left_ = kSize;
  Bytes full_[256], kept_[256];
};

TEST(LargeTransfer, CountsPast2GiBBothWays) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("large-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  filer::TFiler filer;
  auto line = test::AttachMemoryLine(filer);
  filer.OpenPort();
  int64_t last = 0;
  filer.OnProgress = [&](int64_t, int64_t, int64_t done) { last = done; };
  {
    ZerosFarEnd far(*line);
    ASSERT_EQ(filer.GetFile(filer::RemotePath("C:\\BIG.BIN"),
                            filer::LocalPath((dir / "big.bin").string()), uint32_t{kSize}),
              filer::OperationResult::kReceived);
    EXPECT_EQ(fs::file_size(dir / "big.bin"), kSize);
    EXPECT_EQ(last, static_cast<int64_t>(kSize));
  }
  fs::resize_file(dir / "big.bin", 0);
  fs::resize_file(dir / "big.bin", kSize);  // sparse again: the send reads no disk
  last = 0;
  {
    ZerosFarEnd far(*line);
    EXPECT_EQ(filer.PutFileAs(filer::LocalPath((dir / "big.bin").string()),
                              filer::RemotePath("C:\\BACK.BIN")),
              filer::OperationResult::kSent);
    EXPECT_EQ(last, static_cast<int64_t>(kSize));
  }
  line->on_write = nullptr;
  fs::remove_all(dir);
}

}  // namespace
