// A file above 2 GiB received through the far end on an unpaced pseudo-terminal: a size
// and byte counts past the range of a signed 32-bit number. The remote file is sparse.
// Some two minutes of link time, so it runs with the soak checks.
#include <fstream>
#include <string>

#include "far_end.h"

namespace {

using test::FarEnd;

TEST_F(FarEnd, FileAbove2GiBArrivesWithItsWholeSize) {
  // Two gigabytes through the pseudo-terminal take a minute or two, with the disk taking
  // the copy as it comes: on a loaded machine a thread may stall for longer than the
  // fixture's short wait for a byte, three attempts in a row. Nothing here is about
  // time-outs, so this test waits as long as a real link does. A port keeps the wait it
  // was connected with: the link is connected again to take it.
  filer::SetByteTimeout(filer::kDefaultByteTimeout);
  filer.Shutdown();
  filer.Connect(1);
  const uint64_t size = (uint64_t{2} << 30) + 100;
  test::WriteFile(drive / "BIG.BIN", "head");
  test::fs::resize_file(drive / "BIG.BIN", size);
  int64_t last = 0;
  filer.OnProgress = [&](int64_t, int64_t, int64_t done) { last = done; };

  ASSERT_EQ(
      filer.GetFile(filer::RemotePath("C:\\BIG.BIN"),
                    filer::LocalPath((local / "big.bin").string()), static_cast<uint32_t>(size)),
      filer::OperationResult::kReceived);
  EXPECT_EQ(test::fs::file_size(local / "big.bin"), size);
  EXPECT_EQ(last, static_cast<int64_t>(size));
  // Only the bytes compared are read: the head, and the tail past the 2 GiB mark.
  std::ifstream in(local / "big.bin", std::ios::binary);
  std::string head(4, '\0'), tail(4, 'x');
  in.read(head.data(), 4);
  in.seekg(static_cast<std::streamoff>(size - 4));
  in.read(tail.data(), 4);
  EXPECT_TRUE(in.good());
  EXPECT_EQ(head, "head");
  EXPECT_EQ(tail, std::string(4, '\0'));
}

}  // namespace
