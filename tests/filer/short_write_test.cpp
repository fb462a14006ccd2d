// A far end that keeps less of a block than it was sent (its disk is full) must not make
// the send look complete.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "filer.h"
#include "frames.h"
#include "memory_line.h"

namespace {

using test::Frame;

TEST(ShortWrite, AShortBlockReplyFailsTheSend) {
  const std::string path =
      ::testing::TempDir() + "/short_write-" + std::to_string(::getpid()) + ".bin";
  std::ofstream(path, std::ios::binary) << std::string(5000, 'z');
  struct Case {
    uint16_t first_reply_size;
    filer::OperationResult expected;
  };
  for (Case c : {Case{2048, filer::OperationResult::kSent},
                 Case{1000, filer::OperationResult::kWriteFailed}}) {
    filer::TFiler filer;
    auto line = test::AttachMemoryLine(filer);
    filer.OpenPort();
    line->replies = {Frame(3, 0, 0, test::SizedBody(0)),
                     Frame(21, 1, 0, test::SizedBody(c.first_reply_size)),
                     Frame(21, 2, 0, test::SizedBody(2048)), Frame(21, 3, 0, test::SizedBody(904)),
                     Frame(1, 4, 0, test::Zeros(6))};
    EXPECT_EQ(filer.PutFileAs(filer::LocalPath(path), filer::RemotePath("C:\\F.BIN")), c.expected)
        << c.first_reply_size;
    EXPECT_FALSE(filer.TransferFileOpen());
  }
  std::remove(path.c_str());
}

}  // namespace
