// Over a cable paced like a real line, a request takes time to go out: the wait for its
// reply starts once it is on the line, not when the driver took it.
#include <gtest/gtest.h>

#include "cable.h"
#include "far_end_drive.h"
#include "filer.h"
#include "frame.h"
#include "link_timeout.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBaud = 19200;
// A full block's time on the line: about 1.2 s at 19200 bit/s.
constexpr auto kBlockTime =
    std::chrono::milliseconds(filer::kMaxRequestData * filer::kBitsPerByte * 1000 / kBaud);

// The far end behind a paced cable, with a per-byte time-out of four fifths of a block's
// line time: shorter than a block takes to go out (the cable is never faster than its bit
// rate), so only a wait that starts once the block is out gets its reply; and still some
// 900 ms for the far end to answer, which even a loaded machine leaves it.
class PacedLine : public ::testing::Test, protected testsupport::FarEndDrive {
 protected:
  void SetUp() override {
    filer::SetByteTimeout(kBlockTime * 4 / 5);
    MakeFolders("paced");
    options.link_a = (root / "a").string();
    options.link_b = (root / "b").string();
    options.baud = kBaud;
    line = std::make_unique<cable::Cable>(options);
    line->Start();
    palmsim::Options sim_options;
    sim_options.drives['C'] = drive.string();
    sim = std::make_unique<palmsim::Simulator>(sim_options);
    sim->StartDevice(options.link_b);
  }
  void TearDown() override {
    StopFarEndDrive();
    if (line) line->Stop();
    filer::SetByteTimeout(filer::kDefaultByteTimeout);
  }

  cable::Options options;
  std::unique_ptr<cable::Cable> line;
};

TEST_F(PacedLine, BlocksLongerOnTheLineThanTheTimeoutStillGetTheirReplies) {
  const std::string original = testsupport::RandomBytes(2 * 2048 + 100, 11);
  testsupport::WriteFile(local / "f.bin", original);
  {
    filer::TFiler filer;
    filer.PortDevices[0] = options.link_a;
    filer.SetPortParams(0, 4);  // 19200 bit/s
    filer.Connect(1);
    EXPECT_EQ(filer.PutFileAs(filer::LocalPath((local / "f.bin").string()),
                              filer::RemotePath("C:\\F.BIN")),
              filer::OperationResult::kSent);
    EXPECT_EQ(filer.GetFile(filer::RemotePath("C:\\F.BIN"),
                            filer::LocalPath((local / "back.bin").string())),
              filer::OperationResult::kReceived);
  }
  EXPECT_EQ(testsupport::ReadFile(drive / "F.BIN"), original);
  EXPECT_EQ(testsupport::ReadFile(local / "back.bin"), original);
}

}  // namespace
