// TFiler's life cycle: port settings, connect, hang-up, destruction, and the trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "filer.h"
#include "frames.h"
#include "link_timeout.h"
#include "memory_line.h"
#include "platform_paths.h"
#include "trace.h"

using test::Bytes;
using test::Frame;

namespace {

// Drives filer::TFiler over test::MemoryLine, whose LineState the test shares, so writes, opens
// and closes can still be inspected after the filer is destroyed. Replies are scripted before the
// call that waits for them; with none queued, the request times out. Function 64 is the connect
// request and 65 the hang-up, and these tests follow the port and connection state through both.
// The trace tests run the same connect with a trace file and compare its text exactly, then check
// how that file is opened and named.
Bytes Two(uint8_t fn, uint8_t count) { return Frame(fn, count, 0, test::Zeros(2)); }

TEST(Connection, SetPortParamsOpensTheChosenPortAndSpeed) {
  filer::TFiler filer;
  int opened = 0;
  auto state = std::make_shared<test::LineState>();
  filer.OpenLine = [&](int port) {
    opened = port;
    return std::make_unique<test::MemoryLine>(state);
  };
  // Both arguments are indexes from 0: port index 1 opens port 2, and baud index 7 selects 115200.
  filer.SetPortParams(1, 7);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(filer.PortNumber, 2);
  EXPECT_EQ(state->applied_baud, 115200u);
  EXPECT_TRUE(filer.IsPortOpen());
}

// Port indexes run from 0 to 3 and baud indexes from 0 to 7, so 4 and 8 are the first values past
// each end. The check comes before any change: no line is opened and the port number keeps its
// initial 1.
TEST(Connection, OutOfRangeIndexesAreRefusedByName) {
  filer::TFiler filer;
  auto state = test::AttachMemoryLine(filer);
  try {
    filer.SetPortParams(4, 5);
    FAIL();
  } catch (const filer::EFilerException& e) {
    EXPECT_NE(std::string(e.what()).find("port index 4"), std::string::npos) << e.what();
  }
  try {
    filer.SetPortParams(0, 8);
    FAIL();
  } catch (const filer::EFilerException& e) {
    EXPECT_NE(std::string(e.what()).find("baud index 8"), std::string::npos) << e.what();
  }
  EXPECT_EQ(state->opens, 0);
  EXPECT_EQ(filer.PortNumber, 1);
}

// Each turn makes just one of the two steps fail, so the message must name the step that failed.
// The port stays open after either failure, which leaves closing it to the filer's owner.
TEST(Connection, SettingsFailuresNameTheStep) {
  for (bool read_fails : {true, false}) {
    filer::TFiler filer;
    auto state = test::AttachMemoryLine(filer);
    state->fail_read_settings = read_fails;
    state->fail_apply_settings = !read_fails;
    try {
      filer.OpenPort();
      FAIL();
    } catch (const filer::EFilerException& e) {
      EXPECT_EQ(std::string(e.what()),
                read_fails ? "Cannot connect to GetCommState" : "Cannot connect to SetCommState");
    }
    EXPECT_TRUE(filer.IsPortOpen()) << "the owner still closes a half-configured port";
  }
}

TEST(Connection, ConnectReopensOnlyForAnotherPortNumber) {
  filer::TFiler filer;
  auto state = test::AttachMemoryLine(filer);
  filer.SetPortParams(0, 5);
  state->replies.push_back(Two(64, 0));
  // The port is already open as number 1, so asking for 1 again uses it as it is.
  filer.Connect(1);
  EXPECT_EQ(state->opens, 1);
  EXPECT_TRUE(filer.IsConnected());
  // The connect request goes out with count 0, and once it is answered the count stands at 1 for
  // the next request.
  EXPECT_EQ(filer.Packet().Count, 1);
  state->replies.push_back(Two(64, 0));
  filer.Connect(3);  // what the window passes: closes and reopens the same port
  EXPECT_EQ(state->opens, 2);
  EXPECT_EQ(state->closes, 1);
  // The number passed to Connect only decides whether to reopen; it does not replace the chosen
  // port.
  EXPECT_EQ(filer.PortNumber, 1);
  EXPECT_GE(state->purges, 2);
}

TEST(Connection, ConnectOutcomes) {
  {
    filer::TFiler filer;
    test::AttachMemoryLine(filer);
    // Nothing is scripted, so the request runs out of attempts and ends as a timeout rather than
    // as a bad answer.
    EXPECT_THROW(filer.Connect(1), filer::ETimeoutException);
    EXPECT_FALSE(filer.IsConnected());
  }
  {
    filer::TFiler filer;
    auto state = test::AttachMemoryLine(filer);
    const Bytes bad = Frame(64, 0, 0, {0, 1});
    // One bad reply for each of the three attempts; with fewer, the last attempt would meet
    // silence instead of a wrong answer.
    state->replies = {bad, bad, bad};
    try {
      filer.Connect(1);
      FAIL();
    } catch (const filer::EFilerException& e) {
      EXPECT_STREQ(e.what(), "The palmtop did not answer the connect request properly (result 10)");
    }
    EXPECT_FALSE(filer.IsConnected());
    // A late answer to another request is no answer either.
    state->replies = {Frame(22, 0, 0, test::Zeros(6))};
    EXPECT_THROW(filer.Connect(1), filer::EFilerException);
    EXPECT_FALSE(filer.IsConnected());
  }
  {
    filer::TFiler filer;
    // A null line is how OpenLine reports that a port cannot be opened. Connect opens the port
    // itself here, as no OpenPort call precedes it.
    filer.OpenLine = [](int) { return std::unique_ptr<filer::Line>(); };
    try {
      filer.Connect(1);
      FAIL();
    } catch (const filer::EFilerException& e) {
      EXPECT_STREQ(e.what(), "Cannot connect to COM1");
    }
  }
}

TEST(Connection, HangupAndDestructionSayGoodbyeWithCountZero) {
  auto state = std::make_shared<test::LineState>();
  {
    // The inner block ends the filer's life before the checks, so the goodbye comes from its
    // destructor.
    filer::TFiler filer;
    filer.OpenLine = [state](int) { return std::make_unique<test::MemoryLine>(state); };
    state->replies.push_back(Two(64, 0));
    filer.Connect(1);
    state->replies.push_back(Frame(22, 1, 0, test::Zeros(6)));
    filer.GetPacket(22, 0, nullptr);
    // Queued in advance because the destructor waits for this answer.
    state->replies.push_back(Two(65, 0));
  }
  ASSERT_EQ(state->writes.size(), 3u);
  // The goodbye restarts at count 0, although connect used 0 and the request after it 1.
  EXPECT_EQ(state->writes[2], test::Frame(65, 0, 1, {}));
  EXPECT_EQ(state->closes, 1);
}

// An open port is not yet a connection: without a connect there is nobody to say goodbye to, and
// Hangup leaves the port open.
TEST(Connection, HangupWhenNotConnectedSendsNothing) {
  filer::TFiler filer;
  auto state = test::AttachMemoryLine(filer);
  filer.OpenPort();
  filer.Hangup();
  EXPECT_TRUE(state->writes.empty());
  EXPECT_TRUE(filer.IsPortOpen());
}

TEST(Connection, SetPortParamsWhileConnectedHangsUpFirst) {
  filer::TFiler filer;
  auto state = test::AttachMemoryLine(filer);
  state->replies.push_back(Two(64, 0));
  filer.Connect(1);
  // The hang-up inside SetPortParams consumes this reply. The new settings come after it, and the
  // caller has to connect again.
  state->replies.push_back(Two(65, 0));
  filer.SetPortParams(2, 3);
  ASSERT_EQ(state->writes.size(), 2u);
  EXPECT_EQ(state->writes[1], test::Frame(65, 0, 1, {}));
  EXPECT_FALSE(filer.IsConnected());
  EXPECT_EQ(state->applied_baud, 9600u);
  EXPECT_EQ(filer.PortNumber, 3);
}

TEST(Connection, FailedGoodbyeInDestructionStillClosesThePort) {
  auto state = std::make_shared<test::LineState>();
  {
    filer::TFiler filer;
    filer.OpenLine = [state](int) { return std::make_unique<test::MemoryLine>(state); };
    state->replies.push_back(Two(64, 0));
    filer.Connect(1);
    // No reply to the hang-up: the destructor's goodbye times out.
  }
  // One write for the connect and three for the unanswered hang-up make 4. The timeout must not
  // leave the destructor, or the test program would end.
  EXPECT_EQ(state->writes.size(), 4u) << "connect plus three goodbye attempts";
  EXPECT_EQ(state->closes, 1);
}

TEST(Connection, ShutdownReportsAFailedGoodbyeAfterClosing) {
  filer::TFiler filer;
  auto state = test::AttachMemoryLine(filer);
  state->replies.push_back(Two(64, 0));
  filer.Connect(1);
  // Unlike the destructor, Shutdown passes the timeout on, but only once the port is closed and
  // the connection dropped.
  EXPECT_THROW(filer.Shutdown(), filer::ETimeoutException);
  EXPECT_FALSE(filer.IsPortOpen());
  EXPECT_FALSE(filer.IsConnected());
}

std::string ReadAll(const std::string& path) {
  // Binary mode keeps the \r\n line ends that the expected texts spell out.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The trace of a connect over a memory line that prepare sets up.
std::string TraceOfConnect(const std::function<void(test::LineState&)>& prepare) {
  // Each test runs as a process of its own, side by side with the others: a name of its own.
  const std::string path =
      ::testing::TempDir() + "/connect_trace-" + std::to_string(::getpid()) + ".out";
  {
    filer::TFiler filer;
    // Tracing starts before the connect so that its first bytes are recorded too.
    filer.StartTrace(path);
    auto state = test::AttachMemoryLine(filer);
    prepare(*state);
    try {
      // A failed connect is an expected case here: the caller wants the trace as far as it got.
      filer.Connect(1);
    } catch (const filer::EFilerException&) {
    }
    filer.MarkLinkDown();  // no goodbye in the trace
  }
  // Read only after the block has destroyed the filer, when it can write no more to the file.
  std::string text = ReadAll(path);
  std::remove(path.c_str());
  return text;
}

// Every byte is shown in decimal, with s for sent and r for received. In the request, s64 is the
// function and the s0 after it the count; in the reply, the two zero bytes of the body stand
// between r2 and r16 r3.
TEST(Trace, ConnectWritesEveryByteAndPacketLine) {
  EXPECT_EQ(TraceOfConnect([](test::LineState& line) {
              line.replies.push_back(Frame(64, 0, 0, test::Zeros(2)));
            }),
            "Starting debug...\r\n"
            "3261\r\n"
            "s22 s22 s22 s16 s2 s1 s64 s0 s1 s2 s16 s3 s16 s191 Sent Packet:\r\n"
            "Function: 64, Size: 0, Count: 0\r\n"
            "r22 r22 r22 r16 r2 r1 r64 r0 r0 r2 r0 r0 r16 r3 r193 r177 Got Packet:\r\n"
            "Function: 64, Size: 0, Count: 0, Status: 0\r\n"
            "Attempts: 0\r\n");
}

// Room for seven bytes lets through 22 three times, then 16, 2, 1 and 64. The "Sent Packet:" line
// is absent because the packet was not sent whole.
TEST(Trace, ShowsOnlyTheBytesThatWentOut) {
  // The line fails after the preamble and SOH, function, count: the connect fails.
  EXPECT_EQ(TraceOfConnect([](test::LineState& line) { line.write_room = 7; }),
            "Starting debug...\r\n3261\r\ns22 s22 s22 s16 s2 s1 s64 ");
}

TEST(Trace, ReopeningEmptiesTheFile) {
  const std::string path =
      ::testing::TempDir() + "/reopen_trace-" + std::to_string(::getpid()) + ".out";
  filer::TraceFile trace;
  trace.Open(path);
  trace.WriteLine("old");
  trace.Close();
  trace.Open(path);
  trace.Close();
  EXPECT_EQ(ReadAll(path), "Starting debug...\r\n");
  std::remove(path.c_str());
}

// A link planted at the trace's name is never written through, and the default name is in
// the user's own runtime folder, not a fixed name in a folder every user shares.
TEST(Trace, NeverWritesThroughALinkAndDefaultsToTheUsersRuntimeFolder) {
  const std::string base = ::testing::TempDir() + "/trace_link-" + std::to_string(::getpid());
  { std::ofstream(base + ".target") << "kept"; }
  // Without the link, Open would simply create a new file and the check below would prove nothing.
  ASSERT_EQ(::symlink((base + ".target").c_str(), (base + ".out").c_str()), 0);
  filer::TraceFile trace;
  EXPECT_THROW(trace.Open(base + ".out"), filer::EInOutError);
  // The target must be neither emptied nor given the heading that Open writes.
  EXPECT_EQ(ReadAll(base + ".target"), "kept");
  std::remove((base + ".out").c_str());
  std::remove((base + ".target").c_str());

  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied at once, because setenv may invalidate the pointer getenv returned. Afterwards saved
  // only tells whether the variable was set at all.
  const std::string before = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  EXPECT_EQ(filer::DefaultDebugFileName(), "/run/user/4242/parlane-FILER.OUT");
  // The environment belongs to the whole process, so it is put back, with unset kept apart from
  // empty.
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
