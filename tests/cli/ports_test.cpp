// parlane-cli ports: the serial devices found, in a folder laid out like /dev, each with
// the COM ports that the defaults, the settings file and --device map to it.
#include <gtest/gtest.h>

#include <sstream>

#include "fake_dev.h"
#include "run_cli.h"

namespace {

namespace fs = std::filesystem;

TEST(Ports, ListsTheDevicesFoundWithTheComPortsMappedToEach) {
  const fs::path root = fs::temp_directory_path() / ("parlane-ports-" + std::to_string(::getpid()));
  testsupport::FakeDev dev(root / "dev");
  dev.Terminal("ttyUSB0");
  dev.Terminal("ttyACM0");
  dev.Terminal("ttyS3");
  // The link leads to ttyUSB0, and the expected lines name that device by the link's path,
  // although the settings file below maps COM2 to the path of ttyUSB0 itself.
  dev.ById("usb-Fake_Adapter-if00-port0", "../../ttyUSB0");
  const std::string by_id = dev.Path("serial/by-id/usb-Fake_Adapter-if00-port0");

  cli::CliEnvironment env;
  env.device_root = dev.root().string();
  env.default_devices = {dev.Path("ttyS3"), "/nonexistent/2", "/nonexistent/3", "/nonexistent/4"};
  env.settings_file = (root / "Parlane.ini").string();
  // The temporary stream closes at the end of this statement, so the file is written out before
  // RunCli reads it.
  std::ofstream(env.settings_file) << "[Ports]\nCOM2=" << dev.Path("ttyUSB0") << "\n";

  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Without --port, --device goes to COM1. In the last case ttyUSB0 therefore has COM1 beside the
  // COM2 of the settings file, and ttyS3, which loses its default mapping, is listed with no port.
  // A mapped path that was not found, such as /nonexistent/3, gets no line.
  const std::vector<Case> cases = {
      {{"ports"}, by_id + "\tCOM2\n" + dev.Path("ttyACM0") + "\n" + dev.Path("ttyS3") + "\tCOM1\n"},
      {{"--port", "4", "--device", dev.Path("ttyACM0"), "ports"},
       by_id + "\tCOM2\n" + dev.Path("ttyACM0") + "\tCOM4\n" + dev.Path("ttyS3") + "\tCOM1\n"},
      {{"--device", by_id, "ports"},
       by_id + "\tCOM1 COM2\n" + dev.Path("ttyACM0") + "\n" + dev.Path("ttyS3") + "\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunCli(c.args, out, err, env), 0) << err.str();
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), "");
  }
  fs::remove_all(root);
}

}  // namespace
