// The real serial-port layer over a pseudo-terminal: line settings, exclusive open, the
// reasons a device cannot be opened and the per-byte time-out.
#include "serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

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
    EXPECT_EQ(e.reason(), device + ": in use by another program");
  }
  EXPECT_FALSE(second.IsPortOpen());
  // The first holder goes on unharmed.
  uint8_t byte = 0x42;
  ASSERT_EQ(::write(master, &byte, 1), 1);
  EXPECT_EQ(first.ReadByte(), 0x42);
}

// The message names the COM port as the table has it; the reason below it names the device
// and why, and nothing is left open.
TEST(Port, DeviceThatCannotBeOpenedIsNamedWithTheReason) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("parlane-port-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "plain").string();
  std::ofstream(file) << "not a port";
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = (dir / "missing").string();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {missing, missing + ": No such file or directory"},
      {file, file + ": not a terminal, so not a serial port"},
      {fifo, fifo + ": not a terminal, so not a serial port"},
  };
  for (const auto& [device, reason] : cases) {
    filer::TFiler filer;
    filer.PortDevices[3] = device;
    try {
      filer.SetPortParams(3, 5);
      ADD_FAILURE() << device << " opened";
    } catch (const filer::EFilerException& e) {
      EXPECT_STREQ(e.what(), "Cannot connect to COM4");
      EXPECT_EQ(e.reason(), reason);
      EXPECT_EQ(filer::ShownMessage(e), "Cannot connect to COM4.\n" + reason);
    }
    EXPECT_FALSE(filer.IsPortOpen());
  }
  fs::remove_all(dir);
}

// The permission case cannot be made for a test run as root, so its text is checked alone.
TEST(Port, PermissionFailureTellsHowToJoinTheDialoutGroup) {
  EXPECT_EQ(filer::SerialPort::OpenFailure("/dev/ttyUSB0", EACCES),
            "/dev/ttyUSB0: Permission denied\n"
            "To use serial ports, join the dialout group (sudo adduser $USER dialout) and log in "
            "again");
  EXPECT_EQ(filer::SerialPort::OpenFailure("/dev/ttyUSB0", EBUSY),
            "/dev/ttyUSB0: in use by another program");
  // Other exceptions are shown by their message alone.
  EXPECT_EQ(filer::ShownMessage(filer::EFilerException("Cannot read from port!")),
            "Cannot read from port!");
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

TEST_F(PtyPort, TheWaitForAReplyStartsOnceTheRequestIsOnTheLine) {
  // The driver takes a 100-byte frame at once; at 1200 bit/s it is on the line for more
  // than 0.9 s, so a silence is a time-out only the per-byte time-out after that.
  filer::SetByteTimeout(std::chrono::milliseconds(200));
  filer::TFiler filer;
  filer.PortDevices[0] = device;
  filer.SetPortParams(0, 0);
  const std::vector<uint8_t> block(100);
  filer.SendPacket(filer::fnWriteBlock, 1, 100, block.data());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(filer.ReadByte(), filer::ETimeoutException);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1100));
  filer::SetByteTimeout(filer::kDefaultByteTimeout);
}

TEST_F(PtyPort, AnAnswerEndsTheWaitForWhatTheLineSpeedStillOwes) {
  // Two minutes of frames at 9600 bit/s go out at once (the pseudo-terminal is not paced)
  // and are answered; a silence after the answer costs the per-byte time-out, not the
  // rest of those two minutes.
  filer::SetByteTimeout(std::chrono::milliseconds(200));
  filer::TFiler filer;
  filer.PortDevices[0] = device;
  filer.SetPortParams(0, 3);
  uint8_t sink[4096];
  for (int i = 0; i < 50; ++i) {
    filer.SendPacket(filer::fnWriteBlock, 1, 2048, std::vector<uint8_t>(2048).data());
    while (::read(master, sink, sizeof sink) == static_cast<ssize_t>(sizeof sink)) {
    }
  }
  ASSERT_EQ(::write(master, "A", 1), 1);
  EXPECT_EQ(filer.ReadByte(), 'A');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(filer.ReadByte(), filer::ETimeoutException);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  filer::SetByteTimeout(filer::kDefaultByteTimeout);
}

TEST_F(PtyPort, WritesReachTheOtherSide) {
  filer::TFiler filer;
  filer.PortDevices[0] = device;
  filer.SetPortParams(0, 5);
  filer.SendPacket(filer::fnConnect, 0, 0, nullptr);
  uint8_t buffer[64];
  pollfd p{master, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1) << "nothing reached the other side within 10 s";
  ssize_t n = ::read(master, buffer, sizeof buffer);
  ASSERT_EQ(n, 14);
  EXPECT_EQ(buffer[12], 0x10);
  EXPECT_EQ(buffer[13], 0xBF);
}

}  // namespace
