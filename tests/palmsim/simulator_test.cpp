// The far end served in-process over its pseudo-terminal, driven by a raw client: each
// function code's reply form and count, a search, a write and read round trip, the
// retransmission rule, faults reproduced by their seed, pacing, and the line's life.
#include "simulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "dos_status.h"
#include "wire.h"

namespace {

namespace fs = std::filesystem;
using wire::Bytes;
using wire::Parse;
using wire::ParsedReply;

// Serves a Simulator inside the test process and checks both the replies on the line and the files
// on disk. The fixture makes a temporary drive; Start maps it to C:, starts the simulator and only
// then opens the client on its link. Ask numbers the requests by itself, while tests about
// retransmission or faults choose the counts and send frames directly. Slurp reads a file back
// byte for byte, to compare it with what was sent.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FarEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) /
           ("palmsim-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    drive = root / "drive";
    // SUB is the only entry in the drive's root, which the first test's search relies on.
    fs::create_directories(drive / "SUB");
    link = (root / "link").string();
  }
  void TearDown() override {
    // The client closes before the simulator stops. Some tests have already called Stop, so it
    // must bear a second call; sim is null if a test ended before making one.
    client.reset();
    if (sim) sim->Stop();
    fs::remove_all(root);
  }
  // The options are a copy, so adding drive C leaves the caller's alone. StartPty must come before
  // the client, whose constructor throws if the link cannot be opened.
  void Start(palmsim::Options options = {}) {
    options.drives['C'] = drive.string();
    sim = std::make_unique<palmsim::Simulator>(options);
    sim->StartPty(link);
    client = std::make_unique<wire::RawClient>(link);
  }
  ParsedReply Ask(uint8_t function, const Bytes& payload = {}) {
    // A new count for each request keeps the simulator from taking it for a retransmission.
    // Transact throws if no good reply comes.
    return client->Transact(function, count_++, payload);
  }

  fs::path root, drive;
  std::string link;
  std::unique_ptr<palmsim::Simulator> sim;
  std::unique_ptr<wire::RawClient> client;
  uint8_t count_ = 0;
};

TEST_F(FarEnd, EveryFunctionCodeGetsItsReplyFormAndTheRequestsCount) {
  Start();
  struct Case {
    uint8_t function;
    Bytes payload;
    uint8_t status;
  };
  // The rows are one session, and their order matters: 9 continues the search begun by 18, 21
  // writes to the file made by 3, and the second 12 fails because the 1 before it closed the file.
  const Case cases[] = {
      {64, {}, palmsim::kDosOk},
      {18, wire::NamePayload("C:\\*.*"), palmsim::kDosOk},
      {9, {}, palmsim::kDosOk},  // SUB
      {9, {}, palmsim::kDosNoMoreFiles},
      {3, wire::NamePayload("C:\\NEW.TXT"), palmsim::kDosOk},
      {21, wire::WritePayload("abc"), palmsim::kDosOk},
      {1, {0}, palmsim::kDosOk},
      {11, wire::NamePayload("C:\\NEW.TXT"), palmsim::kDosOk},
      {22, {}, palmsim::kDosOk},
      {12, wire::ReadPayload(2048), palmsim::kDosOk},
      {1, {0}, palmsim::kDosOk},
      {12, wire::ReadPayload(2048), palmsim::kDosInvalidHandle},  // nothing open
      {1, {0}, palmsim::kDosInvalidHandle},
      {10, wire::NamePayload("C:\\NEWDIR"), palmsim::kDosOk},
      {4, wire::NamePayload("C:\\NEWDIR"), palmsim::kDosOk},
      {8, wire::NamePayload("C:\\NEW.TXT"), palmsim::kDosInvalidFunction},
      {14, wire::NamePayload("C:\\NEW.TXT"), palmsim::kDosInvalidFunction},
      {65, {}, palmsim::kDosOk},
  };
  for (const auto& c : cases) {
    // Ask advances count_, so the expected value is saved first.
    const uint8_t count = count_;
    ParsedReply reply;
    ASSERT_NO_THROW(reply = Ask(c.function, c.payload)) << int(c.function);
    EXPECT_EQ(reply.function, c.function);
    EXPECT_EQ(reply.count, count);
    EXPECT_EQ(reply.status, c.status) << "function " << int(c.function);
  }
  // One record per row: nothing was lost or taken twice, and refused requests are recorded too.
  EXPECT_EQ(sim->Requests().size(), std::size(cases));
  EXPECT_EQ(sim->Requests()[1].payload, wire::NamePayload("C:\\*.*"));
}

TEST_F(FarEnd, SearchDeliversOneEntryRecordPerReply) {
  std::ofstream(drive / "SUB" / "A.TXT") << "12345";
  fs::create_directory(drive / "SUB" / "DEEPER");
  Start();
  ASSERT_EQ(Ask(18, wire::NamePayload("C:\\SUB\\*.*")).status, palmsim::kDosOk);
  std::vector<std::string> names;
  for (;;) {
    const ParsedReply reply = Ask(9);
    if (reply.flag == 0) {
      EXPECT_EQ(reply.size, 0);
      EXPECT_EQ(reply.status, palmsim::kDosNoMoreFiles);
      break;
    }
    // The record holds the attribute at 0, the date at 3, the size at 5 and the name from 9 up to
    // a zero byte; numbers have their low byte first.
    ASSERT_EQ(reply.size, 23);
    ASSERT_EQ(reply.data.size(), 23u);
    const std::string name(reinterpret_cast<const char*>(&reply.data[9]));
    names.push_back(name);
    // The top byte is made unsigned before the shift, since a value of 128 or more shifted by 24
    // does not fit a signed int.
    const uint32_t size = reply.data[5] | reply.data[6] << 8 | reply.data[7] << 16 |
                          static_cast<uint32_t>(reply.data[8]) << 24;
    const uint32_t date = (reply.data[3] | reply.data[4] << 8);
    // The top seven bits of a DOS date count years from 1980, so 1 stands for 1981.
    EXPECT_GE(date >> 9, 1u) << "a recent file is dated after 1980";
    if (name == "A.TXT") {
      EXPECT_EQ(reply.data[0], 0x20);
      EXPECT_EQ(size, 5u);
    } else {
      EXPECT_EQ(reply.data[0], 0x10) << name;
    }
    // Stops the loop if the end of the search never comes.
    ASSERT_LT(names.size(), 10u);
  }
  // The order is part of the check. The dot entries belong to a subdirectory; the root's listing
  // in the test above has none.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.TXT", "DEEPER"}));
}

TEST_F(FarEnd, AnUnmappedDriveGivesAFailureAndAnEmptyListing) {
  Start();
  const ParsedReply first = Ask(18, wire::NamePayload("D:\\*.*"));
  EXPECT_EQ(first.function, 18);
  EXPECT_EQ(first.status, palmsim::kDosInvalidDrive);
  // After a failed 18 the search must be at its end at once.
  const ParsedReply next = Ask(9);
  EXPECT_EQ(next.flag, 0);
  EXPECT_EQ(Ask(11, wire::NamePayload("D:\\X.TXT")).status, palmsim::kDosInvalidDrive);
  // A path that climbs above the drive's root is refused and must not reach the host's own files.
  EXPECT_EQ(Ask(11, wire::NamePayload("C:\\..\\..\\etc\\passwd")).status,
            palmsim::kDosPathNotFound);
  EXPECT_EQ(Ask(12, wire::ReadPayload(2048)).size, 0) << "nothing was opened";
}

TEST_F(FarEnd, WriteThenReadBackEscapeHeavyDataUnderTheDosName) {
  Start();
  std::mt19937 gen(11);
  // Every second byte is DLE, which framing doubles, so a block of 2048 takes at least 3072 bytes
  // on the wire. The fixed seed gives the same data in each run.
  std::string original(5000, '\x10');
  for (size_t i = 0; i < original.size(); i += 2) original[i] = static_cast<char>(gen());
  ASSERT_EQ(Ask(3, wire::NamePayload("C:\\SUB\\LongFileName.Text")).status, palmsim::kDosOk);
  // 5000 bytes go out as blocks of 2048, 2048 and 904.
  for (size_t at = 0; at < original.size(); at += 2048) {
    const std::string block = original.substr(at, 2048);
    const ParsedReply reply = Ask(21, wire::WritePayload(block));
    EXPECT_EQ(reply.size, block.size());
  }
  ASSERT_EQ(Ask(1, {0}).status, palmsim::kDosOk);
  // The name is cut to eight and three characters and put in capitals: LongFileName.Text becomes
  // LONGFILE.TEX.
  EXPECT_EQ(Slurp(drive / "SUB" / "LONGFILE.TEX"), original);

  ASSERT_EQ(Ask(11, wire::NamePayload("c:\\sub\\longfile.tex")).status, palmsim::kDosOk);
  Ask(22);
  std::string back;
  for (;;) {
    const ParsedReply reply = Ask(12, wire::ReadPayload(2048));
    back.append(reply.data.begin(), reply.data.end());
    // A block shorter than asked for marks the end of the file, here the third one with 904 bytes.
    if (reply.size < 2048) break;
  }
  Ask(1, {0});
  EXPECT_EQ(back, original);
}

TEST_F(FarEnd, ARetransmittedRequestGetsTheSameReplyAndIsCarriedOutOnce) {
  Start();
  client->Transact(3, 1, wire::NamePayload("C:\\ONCE.TXT"));
  const Bytes write = wire::FrameRequest(21, 2, wire::WritePayload("block"));
  client->Send(write);
  ParsedReply first, again;
  ASSERT_EQ(client->Receive(&first), Parse::kComplete);
  client->Send(write);  // as after a lost reply
  ASSERT_EQ(client->Receive(&again), Parse::kComplete);
  EXPECT_EQ(again.count, 2);
  EXPECT_EQ(again.size, first.size);
  // The same function with a new count is new work.
  client->Transact(21, 3, wire::WritePayload("+more"));
  client->Transact(1, 4, {0});
  // Had the repeated write been carried out, the file would hold "blockblock+more".
  EXPECT_EQ(Slurp(drive / "ONCE.TXT"), "block+more");

  // A read block asked for again gives the same bytes, not the next ones.
  std::ofstream(drive / "TWO.BIN") << std::string(2048, 'a') + std::string(10, 'b');
  client->Transact(11, 5, wire::NamePayload("C:\\TWO.BIN"));
  client->Transact(22, 6);
  const ParsedReply block = client->Transact(12, 7, wire::ReadPayload(2048));
  const ParsedReply repeat = client->Transact(12, 7, wire::ReadPayload(2048));
  EXPECT_EQ(repeat.data, block.data);
  // The ten 'b' bytes come now, which shows that the repeat did not move the file position.
  EXPECT_EQ(client->Transact(12, 8, wire::ReadPayload(2048)).size, 10);
  // Counts 1 to 8 make eight requests, and the two retransmissions are recorded as well.
  EXPECT_EQ(sim->Requests().size(), 10u);
}

// What became of each of n connect requests (new counts, so none is a retransmission):
// 'r' a good reply, '-' none, 'x' a broken one.
std::string Outcomes(wire::RawClient& client, int n) {
  std::string pattern;
  for (int i = 0; i < n; ++i) {
    // Counts start at 0 again in each call. The runs in these tests end on 4 or higher, so the
    // first request of the next run is still new.
    client.Send(wire::FrameRequest(64, static_cast<uint8_t>(i), {}));
    ParsedReply reply;
    const Parse result = client.Receive(&reply, std::chrono::milliseconds(200));
    pattern += result == Parse::kComplete ? 'r' : result == Parse::kBad ? 'x' : '-';
    // Leftover bytes would otherwise be counted towards the next request.
    client.Forget();
  }
  return pattern;
}

TEST_F(FarEnd, FaultsAreReproducibleFromTheirSeed) {
  palmsim::Faults faults;
  faults.seed = 42;
  faults.drop_reply_one_in = 4;
  faults.corrupt_reply_one_in = 4;
  faults.garbage_one_in = 2;  // garbage alone never hides a frame
  Start();
  sim->SetFaults(faults);
  const std::string first = Outcomes(*client, 30);
  // Setting the faults again must restart their random sequence; the requests are the same bytes
  // as before, so the patterns can be compared.
  sim->SetFaults(faults);  // the same seed again
  const std::string second = Outcomes(*client, 30);
  faults.seed = 43;
  sim->SetFaults(faults);
  const std::string other = Outcomes(*client, 30);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  // Both outcomes must occur, or equal patterns would prove little.
  EXPECT_NE(first.find('r'), std::string::npos);
  EXPECT_NE(first.find('-'), std::string::npos);
  sim->SetFaults({});
  EXPECT_EQ(Outcomes(*client, 5), "rrrrr");
}

TEST_F(FarEnd, EachFaultAloneDoesWhatItSays) {
  Start();
  palmsim::Faults drop, corrupt, garbage;
  drop.drop_reply_one_in = 1;
  corrupt.corrupt_reply_one_in = 1;
  garbage.garbage_one_in = 1;
  sim->SetFaults(drop);
  EXPECT_EQ(Outcomes(*client, 5), "-----");
  sim->SetFaults(corrupt);
  // Only 'r' is ruled out: a flip in the preamble leaves no frame to find and gives '-', while one
  // further on can give 'x'.
  EXPECT_EQ(Outcomes(*client, 10).find('r'), std::string::npos) << "a flipped bit is always seen";
  sim->SetFaults(garbage);
  EXPECT_EQ(Outcomes(*client, 10), std::string(10, 'r')) << "garbage hides no frame";
}

TEST_F(FarEnd, ASilentFarEndHearsButAnswersNothingUntilSpokenToAgain) {
  std::ofstream(drive / "X.TXT") << "x";
  palmsim::Options options;
  options.faults.silent = true;
  Start(options);
  // Send and Receive are used here because Transact would throw on the missing reply.
  client->Send(wire::FrameRequest(4, 1, wire::NamePayload("C:\\X.TXT")));
  ParsedReply reply;
  EXPECT_EQ(client->Receive(&reply, std::chrono::milliseconds(200)), Parse::kNeedMore);
  EXPECT_EQ(sim->Requests().size(), 1u);
  EXPECT_TRUE(fs::exists(drive / "X.TXT")) << "a silent far end carries nothing out";
  sim->SetFaults({});
  // The client's retry of the same request is carried out: it was never answered.
  EXPECT_EQ(client->Transact(4, 1, wire::NamePayload("C:\\X.TXT")).status, palmsim::kDosOk);
  // The retry has the same count, so a request left unanswered must not be remembered as done.
  EXPECT_FALSE(fs::exists(drive / "X.TXT"));
}

TEST_F(FarEnd, PacedRepliesTakeAtLeastTheCablesTime) {
  // The filler is not DLE, so doubling does not lengthen the block.
  std::ofstream(drive / "BLOCK.BIN") << std::string(2048, 'z');
  palmsim::Options options;
  options.baud = 115200;
  Start(options);
  Ask(11, wire::NamePayload("C:\\BLOCK.BIN"));
  const auto start = std::chrono::steady_clock::now();
  const ParsedReply reply = Ask(12, wire::ReadPayload(2048));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // 2070 bytes of 11 bits at 115200 bits a second take 0.198 s, just above the limit below. There
  // is no upper limit, since a busy machine may be slower.
  ASSERT_EQ(reply.size, 2048);
  // About 2070 bytes of frame at 11 bits a byte: no faster than 0.19 s.
  EXPECT_GE(elapsed, std::chrono::milliseconds(190));
}

TEST_F(FarEnd, TheLineOutlivesClientsAndStopRemovesTheLink) {
  Start();
  EXPECT_EQ(fs::read_symlink(link).string(), sim->DevicePath());
  EXPECT_EQ(Ask(64).status, palmsim::kDosOk);
  // When its only client closes, a pseudo-terminal can report a hang-up to the other side; the
  // simulator must keep serving through it.
  client.reset();                                    // the client closes the port ...
  client = std::make_unique<wire::RawClient>(link);  // ... and opens it again
  EXPECT_EQ(Ask(64).status, palmsim::kDosOk);
  EXPECT_TRUE(sim->Serving());
  const auto start = std::chrono::steady_clock::now();
  // The client is still open here, so Stop must not wait for it to leave.
  sim->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(sim->Serving());
  EXPECT_FALSE(fs::is_symlink(link));
  // StartPty must refuse a path taken by a plain file, and the file must keep its content.
  EXPECT_THROW(
      {
        palmsim::Simulator other({});
        std::ofstream(root / "plain") << "not a link";
        other.StartPty((root / "plain").string());
      },
      std::runtime_error);
  EXPECT_EQ(Slurp(root / "plain"), "not a link");
}

TEST_F(FarEnd, ServesADeviceGivenByPath) {
  // A pseudo-terminal's device stands in for a serial port; the test holds the other side.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The device can be opened by path only after grantpt and unlockpt.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string device = ::ptsname(master);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  // line now owns the descriptor and closes it, so the test must not.
  wire::RawClient line(wire::RawClient::Adopt{}, master);
  palmsim::Options options;
  options.drives['C'] = drive.string();
  options.baud = 115200;  // for a device: the line speed
  sim = std::make_unique<palmsim::Simulator>(options);
  sim->StartDevice(device);
  const ParsedReply reply = line.Transact(18, 9, wire::NamePayload("C:\\SUB"));
  EXPECT_EQ(reply.count, 9);
  EXPECT_EQ(reply.status, palmsim::kDosOk);
  EXPECT_EQ(line.Transact(9, 10).data[0], 0x10);
  // The simulator stops while line still holds the master side; line is a local and goes before
  // TearDown runs.
  sim->Stop();
  EXPECT_THROW(palmsim::Simulator(options).StartDevice((root / "missing").string()),
               std::runtime_error);
}

}  // namespace
