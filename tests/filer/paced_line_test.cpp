// Over a cable paced like a real line, a request takes time to go out: the wait for its
// reply starts once it is on the line, not when the driver took it.
#include <gtest/gtest.h>

#include "cable.h"
#include "far_end_drive.h"
#include "filer.h"
#include "link_timeout.h"

namespace {

namespace fs = std::filesystem;

TEST(PacedLine, BlocksLongerOnTheLineThanTheTimeoutStillGetTheirReplies) {
  // At 115200 bit/s a 2048-byte block takes about 0.2 s on the line: twice the time-out.
  filer::SetByteTimeout(std::chrono::milliseconds(100));
  testsupport::FarEndDrive far;
  far.MakeFolders("paced");
  cable::Options options;
  options.link_a = (far.root / "a").string();
  options.link_b = (far.root / "b").string();
  options.baud = 115200;
  cable::Cable line(options);
  line.Start();
  palmsim::Options sim_options;
  sim_options.drives['C'] = far.drive.string();
  palmsim::Simulator sim(sim_options);
  sim.StartDevice(options.link_b);

  const std::string original = testsupport::RandomBytes(6000, 11);
  testsupport::WriteFile(far.local / "f.bin", original);
  {
    filer::TFiler filer;
    filer.PortDevices[0] = options.link_a;
    filer.SetPortParams(0, 7);
    ASSERT_EQ(filer.Connect(1), filer::prSuccess);
    EXPECT_EQ(filer.PutFileAs((far.local / "f.bin").string(), "C:\\F.BIN"), filer::orSent);
    EXPECT_EQ(filer.GetFile("C:\\F.BIN", (far.local / "back.bin").string()), filer::orReceived);
  }
  EXPECT_EQ(testsupport::ReadFile(far.drive / "F.BIN"), original);
  EXPECT_EQ(testsupport::ReadFile(far.local / "back.bin"), original);
  sim.Stop();
  line.Stop();
  far.StopFarEndDrive();
  filer::SetByteTimeout(filer::kDefaultByteTimeout);
}

}  // namespace
