// The search for serial devices, in a folder laid out like /dev: by-id names first, then
// the ports of each kind by number that answer as terminals, no device twice; and which COM
// ports stand for a device, through links.
#include "serial_devices.h"

#include <gtest/gtest.h>

#include "fake_dev.h"

namespace {

namespace fs = std::filesystem;

fs::path Scratch(const char* name) {
  return fs::temp_directory_path() /
         (std::string("parlane-") + name + "-" + std::to_string(::getpid()));
}

TEST(SerialDevices, ByIdNamesFirstThenEachKindByNumberThatAnswers) {
  testsupport::FakeDev dev(Scratch("dev"));
  for (const char* name : {"ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS3", "ttySX"})
    dev.Terminal(name);
  dev.PlainFile("ttyS0");  // a node without hardware behind it answers no query
  dev.Fifo("ttyS1");
  dev.PlainFile("console");
  dev.ById("usb-Fake_Adapter_A1-if00-port0", "../../ttyUSB1");  // ttyUSB1 is listed by it
  dev.ById("usb-Gone_Adapter-if00-port0", "../../ttyUSB7");     // its adapter is unplugged
  EXPECT_EQ(filer::FindSerialDevices(dev.root().string()),
            (std::vector<std::string>{dev.Path("serial/by-id/usb-Fake_Adapter_A1-if00-port0"),
                                      dev.Path("ttyUSB2"), dev.Path("ttyUSB10"),
                                      dev.Path("ttyACM0"), dev.Path("ttyS3")}));
}

TEST(SerialDevices, AFolderWithoutPortsGivesNone) {
  EXPECT_TRUE(filer::FindSerialDevices(Scratch("missing").string()).empty());
}

TEST(SerialDevices, PortsAreFoundForADeviceThroughItsLinks) {
  testsupport::FakeDev dev(Scratch("links"));
  dev.Terminal("ttyUSB0");
  dev.ById("usb-Fake-if00", "../../ttyUSB0");
  const std::string by_id = dev.Path("serial/by-id/usb-Fake-if00");
  const std::array<std::string, 4> devices = {dev.Path("ttyUSB0"), "/nonexistent/a", by_id,
                                              dev.Path("ttyUSB9")};
  EXPECT_EQ(filer::PortsOf(by_id, devices), (std::vector<std::string>{"COM1", "COM3"}));
  EXPECT_TRUE(filer::PortsOf(dev.Path("ttyUSB9"), {"a", "b", "c", "d"}).empty());
  // Two missing paths are the same device only when they are the same path.
  EXPECT_EQ(filer::PortsOf("/nonexistent/a", devices), (std::vector<std::string>{"COM2"}));
}

}  // namespace
