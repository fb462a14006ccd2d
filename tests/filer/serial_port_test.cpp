// The real serial-port layer over a pseudo-terminal: line settings, exclusive open,
// missing devices and the per-byte time-out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "filer.h"
#include "link_timeout.h"

namespace {

class PtyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    device = name;
  }
  void TearDown() override {
    ::close(master);
    ::close(slave);
  }
  int master = -1;
  int slave = -1;
  std::string device;
};

TEST_F(PtyPort, OpensWithTheLinkSettings) {
  filer::TFiler filer;
  filer.PortDevices[3] = device;
  filer.SetPortParams(3, 7);
  termios t{};
  ASSERT_EQ(::tcgetattr(slave, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
}

TEST_F(PtyPort, SecondOpenOfTheSamePortIsRefused) {
  filer::TFiler first;
  first.PortDevices[1] = device;
  first.SetPortParams(1, 5);
  filer::TFiler second;
  second.PortDevices[1] = device;
  try {
    second.SetPortParams(1, 5);
    FAIL() << "second open succeeded";
  } catch (const filer::EFilerException& e) {
    EXPECT_STREQ(e.what(), "Cannot connect to COM2");
  }
  EXPECT_FALSE(second.PortOpen);
  // The first holder goes on unharmed.
  uint8_t byte = 0x42;
  ASSERT_EQ(::write(master, &byte, 1), 1);
  EXPECT_EQ(first.ReadByte(), 0x42);
}

TEST(Port, MissingDeviceNamesTheComPort) {
  filer::TFiler filer;
  filer.PortDevices[3] = "/nonexistent/parlane-port";
  try {
    filer.SetPortParams(3, 5);
    FAIL();
  } catch (const filer::EFilerException& e) {
    EXPECT_STREQ(e.what(), "Cannot connect to COM4");
  }
  EXPECT_FALSE(filer.PortOpen);
}

TEST_F(PtyPort, SilentLineTimesOutAfterTheProductValue) {
  ASSERT_EQ(filer::ByteTimeout(), std::chrono::milliseconds(1500));
  filer::TFiler filer;
  filer.PortDevices[0] = device;
  filer.SetPortParams(0, 5);
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(filer.ReadByte(), filer::ETimeoutException);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1450));
}

TEST_F(PtyPort, WritesReachTheOtherSide) {
  filer::TFiler filer;
  filer.PortDevices[0] = device;
  filer.SetPortParams(0, 5);
  filer.SendPacket(filer::fnConnect, 0, 0, filer.Data.data());
  uint8_t buffer[64];
  ssize_t n = ::read(master, buffer, sizeof buffer);
  ASSERT_EQ(n, 14);
  EXPECT_EQ(buffer[12], 0x10);
  EXPECT_EQ(buffer[13], 0xBF);
}

}  // namespace
