// The client against a far end that breaks the rules: odd entry names, replies larger than
// the room for them, replies to other requests, a stream without a preamble, and files
// that arrive at another size than listed. Each row
// runs one command of parlane-cli in-process and checks its ending, its message and that
// nothing was written outside (or left behind in) the local directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hostile_drive.h"
#include "hostile_peer.h"
#include "link_timeout.h"
#include "run_cli.h"

namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Frame;
using test::HostilePeer;
using test::PeerReply;

PeerReply Normal(const palmsim::DecodedRequest& r) { return {HostilePeer::Normal(r)}; }

// A listing of the given names, one per find-next, each of size bytes, then the end flag.
HostilePeer::Script Listing(std::vector<Bytes> names, uint32_t size = 1) {
  auto next = std::make_shared<size_t>(0);
  return [names, next, size](const palmsim::DecodedRequest& r) -> PeerReply {
    if (r.function == filer::fnFindFirst) *next = 0;
    if (r.function != filer::fnFindNext) return Normal(r);
    if (*next == names.size()) return Normal(r);
    auto record = test::EntryRecord(0x20, 0, size, names[(*next)++]);
    return {Frame(r.function, r.count, 0, test::EntryBody(record, 1))};
  };
}

// A drive whose one file A.TXT is listed at listed bytes, while reading it gives sent
// bytes in full blocks and a short last one (blocks without end when sent is kEndless).
constexpr uint64_t kEndless = ~uint64_t{0};
HostilePeer::Script Serving(uint32_t listed, uint64_t sent) {
  auto usual = Listing({{'A', '.', 'T', 'X', 'T'}}, listed);
  auto left = std::make_shared<uint64_t>(sent);
  return [usual, left, sent](const palmsim::DecodedRequest& r) -> PeerReply {
    if (r.function == filer::fnOpenRead) *left = sent;
    if (r.function != filer::fnReadBlock) return usual(r);
    const uint64_t n = std::min<uint64_t>(*left, 2048);
    if (sent != kEndless) *left -= n;
    return {Frame(r.function, r.count, 0, test::BlockBody(Bytes(n, 'x')))};
  };
}

// Answers the one function code with bytes of the script's choosing; everything else as
// a far end whose drive holds the one file A.TXT.
HostilePeer::Script On(uint8_t function,
                       std::function<PeerReply(const palmsim::DecodedRequest&)> answer) {
  auto usual = Listing({{'A', '.', 'T', 'X', 'T'}});
  return [function, answer, usual](const palmsim::DecodedRequest& r) {
    return r.function == function ? answer(r) : usual(r);
  };
}

struct Row {
  const char* name;
  HostilePeer::Script script;
  std::vector<std::string> command;  // after the link options; LOCAL stands for the target
  int exit_code;
  std::string out_has;  // a piece of standard output, or empty
  std::string err_has;  // a piece of standard error, or empty
};

std::vector<Row> Rows() {
  const Bytes slash = {'.', '.', '/', 'E', 'V', 'I', 'L'};
  const Bytes back = {'A', '\\', 'B'};
  const Bytes control = {0x1B, '[', '2', 'J', 0x07, 0x9B, '2', 'J'};
  const Bytes fourteen(14, 'Q');
  return {
      {"names with slash, backslash, dot-dot, control bytes, no terminator",
       Listing({slash, back, {'.', '.'}, control, fourteen}),
       {"ls", "C:\\"},
       0,
       // 0x9B is no C1 control on the palmtop: code page 437 has '¢' there.
       "?[2J?¢2J\t1\t",
       ""},
      {"get of a name that leaves the directory",
       Listing({}),
       {"get", "C:\\.."},
       1,
       "",
       "is not a file name"},
      {"block size beyond the room",
       On(filer::fnReadBlock,
          [](auto& r) { return PeerReply{Frame(r.function, r.count, 0, test::SizedBody(3000))}; }),
       {"get", "C:\\A.TXT", "LOCAL"},
       1,
       "",
       "Couldn't copy file"},
      {"block of 2049 bytes (fits the buffer, not a block)",
       On(filer::fnReadBlock,
          [](auto& r) {
            return PeerReply{Frame(r.function, r.count, 0, test::BlockBody(Bytes(2049, 'x')))};
          }),
       {"get", "C:\\A.TXT", "LOCAL"},
       1,
       "",
       "Couldn't copy file"},
      {"entry size beyond the room",
       On(filer::fnFindNext,
          [](auto& r) { return PeerReply{Frame(r.function, r.count, 0, test::SizedBody(5000))}; }),
       {"ls", "C:\\"},
       1,
       "",
       "Cannot get directory!."},
      {"reply to another function code",
       On(filer::fnOpenRead,
          [](auto& r) {
            return PeerReply{Frame(filer::fnDelete, r.count, 0, test::SizedBody(0))};
          }),
       {"get", "C:\\A.TXT", "LOCAL"},
       1,
       "",
       "Couldn't copy file"},
      {"reply with another count",
       On(filer::fnFindNext,
          [](auto& r) {
            return PeerReply{Frame(r.function, static_cast<uint8_t>(r.count + 5), 0,
                                   test::EntryBody(test::EntryRecord(0, 0, 0, {'X'}), 1))};
          }),
       {"ls", "C:\\"},
       1,
       "",
       "Cannot get directory!."},
      {"endless stream without a preamble",
       On(filer::fnFindFirst,
          [](auto&) {
            return PeerReply{{}, true};
          }),
       {"ls", "C:\\"},
       1,
       "",
       "Timeout occurred! [GetPacket]."},
      // A receive keeps the file only at its listed size, and stops once past it.
      {"fewer bytes than listed",
       Serving(10000, 100),
       {"get", "C:\\A.TXT", "LOCAL"},
       1,
       "",
       "100 of 10000 bytes arrived"},
      {"more bytes than listed",
       Serving(100, 10000),
       {"get", "C:\\A.TXT", "LOCAL"},
       1,
       "",
       "more than the 100 listed bytes arrived"},
      {"the largest size listed, a short file sent",
       Serving(0xFFFFFFFFu, 100),
       {"get", "C:\\A.TXT", "LOCAL"},
       1,
       "",
       "100 of 4294967295 bytes"},
      {"blocks without end",
       Serving(10, kEndless),
       {"get", "C:\\A.TXT", "LOCAL"},
       1,
       "",
       "more than the 10 listed bytes"},
      {"a byte now and then, never a frame",
       On(filer::fnFindFirst,
          [](auto&) {
            return PeerReply{{}, false, std::chrono::milliseconds(100)};
          }),
       {"ls", "C:\\"},
       1,
       "",
       "Timeout occurred! [GetPacket]."},
      {"the end of a sent file not confirmed",
       [](const palmsim::DecodedRequest& r) {
         if (r.function == filer::fnWriteBlock)
           return PeerReply{Frame(r.function, r.count, 0, test::SizedBody(r.size))};
         if (r.function == filer::fnCloseFile)
           return PeerReply{Frame(filer::fnDelete, r.count, 0, test::Zeros(6))};
         return Normal(r);
       },
       {"put", "LOCAL", "C:\\"},
       1,
       "",
       "Couldn't copy file: the palmtop did not confirm the end of the file"},
      {"silence after the greeting",
       On(filer::fnOpenRead, [](auto&) { return PeerReply{}; }),
       {"get", "C:\\A.TXT", "LOCAL"},
       1,
       "",
       "Timeout occurred! [GetPacket]."},
  };
}

struct Outcome {
  int code = -1;
  std::string out, err;
  std::chrono::steady_clock::duration took{};
};

// Runs command of parlane-cli in-process against a far end playing script; LOCAL in the
// command stands for local_file.
Outcome RunAgainst(const HostilePeer::Script& script, const std::vector<std::string>& command,
                   const fs::path& local_file) {
  HostilePeer peer(script);
  std::vector<std::string> args = {"--device", peer.device(), "--baud", "115200"};
  for (auto arg : command) args.push_back(arg == "LOCAL" ? local_file.string() : arg);
  std::ostringstream out, err;
  Outcome run;
  const auto start = std::chrono::steady_clock::now();
  run.code = cli::RunCli(args, out, err);
  run.took = std::chrono::steady_clock::now() - start;
  run.out = out.str();
  run.err = err.str();
  return run;
}

// A short per-byte time-out for the whole test, put back however it ends.
class HostileFarEnd : public ::testing::Test {
 protected:
  void SetUp() override { filer::SetByteTimeout(std::chrono::milliseconds(200)); }
  void TearDown() override { filer::SetByteTimeout(filer::kDefaultByteTimeout); }
};

TEST_F(HostileFarEnd, EveryRowEndsCleanlyAndWritesNothingStray) {
  const fs::path base = fs::path(::testing::TempDir()) / ("hostile-" + std::to_string(::getpid()));
  for (auto& row : Rows()) {
    SCOPED_TRACE(row.name);
    fs::remove_all(base);
    const fs::path local = base / "local";
    fs::create_directories(local);
    std::ofstream(local / "A.TXT") << "earlier";

    const Outcome run = RunAgainst(row.script, row.command, local / "A.TXT");
    EXPECT_EQ(run.code, row.exit_code) << run.err;
    if (!row.out_has.empty()) {
      EXPECT_NE(run.out.find(row.out_has), std::string::npos) << run.out;
    }
    if (!row.err_has.empty()) {
      EXPECT_NE(run.err.find(row.err_has), std::string::npos) << run.err;
    }
    // Bounded: three attempts of three per-byte waits each, with room to spare.
    EXPECT_LT(run.took, std::chrono::seconds(15));
    // Only the earlier file is there, unchanged, and nothing appeared beside the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(local), {}), 1);
    std::ifstream in(local / "A.TXT");
    std::string contents((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(contents, "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(base), {}), 1);
  }
  fs::remove_all(base);
}

// Sends this process signal once the far end sees a request with function, then answers
// nothing more (or drips noise): the client is left waiting when the signal lands.
HostilePeer::Script SignalOn(uint8_t function, int signal, HostilePeer::Script usual,
                             bool drip = false) {
  return [=](const palmsim::DecodedRequest& r) -> PeerReply {
    if (r.function != function) return usual(r);
    ::kill(::getpid(), signal);
    return {{}, false, std::chrono::milliseconds(drip ? 100 : 0)};
  };
}

TEST_F(HostileFarEnd, StopSignalsEndAnyWaitAtOnceAndLeaveNoPartialFile) {
  const fs::path base = fs::path(::testing::TempDir()) / ("stops-" + std::to_string(::getpid()));
  const fs::path local = base / "local";
  // A far end whose A.TXT is listed at 10000 bytes and read in full blocks.
  auto listing = Serving(10000, 0);
  auto usual = [listing](const palmsim::DecodedRequest& r) -> PeerReply {
    if (r.function != filer::fnReadBlock) return listing(r);
    return {Frame(r.function, r.count, 0, test::BlockBody(Bytes(2048, 'x')))};
  };
  // The third block is never answered: the temporary file holds two blocks by then.
  auto third_block = [usual](int signal, bool drip) {
    auto blocks = std::make_shared<int>(0);
    auto stop = SignalOn(filer::fnReadBlock, signal, usual, drip);
    return [=](const palmsim::DecodedRequest& r) {
      if (r.function == filer::fnReadBlock && ++*blocks < 3) return usual(r);
      return stop(r);
    };
  };
  // As third_block, and silent to every request after the stop (the close among them).
  auto silent_after = [third_block](int signal) {
    auto stopped = std::make_shared<bool>(false);
    auto stop = third_block(signal, false);
    return [=](const palmsim::DecodedRequest& r) -> PeerReply {
      if (*stopped) return {};
      PeerReply reply = stop(r);
      *stopped = reply.bytes.empty();
      return reply;
    };
  };
  // A put's far end: drive C served from a folder that holds an earlier A.TXT. The request
  // with function (its nth) signals, and is answered as after says.
  enum class After {
    kNever,    // neither it nor its repeats: the rest is answered
    kLate,     // done, and answered just before the next request's reply
    kSilence,  // nothing from then on
  };
  const fs::path palmtop = base / "palmtop";
  fs::create_directories(palmtop);
  auto put_stopped_at = [palmtop](uint8_t function, int nth, After after) {
    auto drive = test::HostileDrive(palmtop.string()).Script();
    auto seen = std::make_shared<int>(0);
    auto stopped = std::make_shared<bool>(false);
    auto held = std::make_shared<Bytes>();
    return [=](const palmsim::DecodedRequest& r) -> PeerReply {
      if (!*stopped && r.function == function && ++*seen == nth) {
        *stopped = true;
        ::kill(::getpid(), SIGINT);
        if (after == After::kLate) *held = drive(r).bytes;
        return {};
      }
      if (*stopped && (after == After::kSilence || r.function == function)) return {};
      PeerReply reply = drive(r);
      reply.bytes.insert(reply.bytes.begin(), held->begin(), held->end());
      held->clear();
      return reply;
    };
  };
  struct Case {
    const char* name;
    int signal;
    HostilePeer::Script script;
    std::vector<std::string> command;
    bool closes;  // a close request reaches the far end: the palmtop's file is not left open
    std::string said = "Stopped.\n";
    const char* palmtop_file = "old";  // the palmtop's A.TXT afterwards; null: none
  };
  const std::string put_stopped = "Couldn't copy file: the transfer was stopped; ";
  const Case cases[] = {
      {"Ctrl-C while connecting to a silent line",
       SIGINT,
       SignalOn(filer::fnConnect, SIGINT, usual),
       {"ls", "C:\\"},
       false},
      {"hang-up while a listing drips",
       SIGHUP,
       SignalOn(filer::fnFindFirst, SIGHUP, usual, true),
       {"ls", "C:\\"},
       false},
      {"termination while a get waits for a block",
       SIGTERM,
       third_block(SIGTERM, false),
       {"get", "C:\\A.TXT", "LOCAL"},
       true},
      {"Ctrl-C while a get's block drips",
       SIGINT,
       third_block(SIGINT, true),
       {"get", "C:\\A.TXT", "LOCAL"},
       true},
      {"Ctrl-C while a get waits for a block, the close unanswered",
       SIGINT,
       silent_after(SIGINT),
       {"get", "C:\\A.TXT", "LOCAL"},
       true},
      // At 9600 bit/s the rest of a block takes far longer than the stop's grace: no close
      // is waited for (the link is marked down), so the stop is not held up by it.
      {"Ctrl-C while a get waits for a block on a 9600 bit/s line",
       SIGINT,
       third_block(SIGINT, false),
       {"--baud", "9600", "get", "C:\\A.TXT", "LOCAL"},
       false},
      // A stop inside a put's block: the file it cut short is closed and removed, as after
      // a stop between blocks, or named when the link no longer answers.
      {"Ctrl-C while a put waits for a block's answer",
       SIGINT,
       put_stopped_at(filer::fnWriteBlock, 3, After::kNever),
       {"put", "LOCAL", "C:\\"},
       true,
       put_stopped + "no incomplete file is left on the palmtop.\n",
       nullptr},
      {"Ctrl-C while a put waits for a block's answer, which comes before the close's",
       SIGINT,
       put_stopped_at(filer::fnWriteBlock, 3, After::kLate),
       {"put", "LOCAL", "C:\\"},
       true,
       put_stopped + "no incomplete file is left on the palmtop.\n",
       nullptr},
      {"Ctrl-C while a put waits for a block's answer, the close unanswered",
       SIGINT,
       put_stopped_at(filer::fnWriteBlock, 3, After::kSilence),
       {"put", "LOCAL", "C:\\"},
       true,
       put_stopped + "an incomplete C:\\A.TXT may be left on the palmtop.\n",
       ""},
      {"Ctrl-C while a put waits for the open, which the palmtop never took",
       SIGINT,
       put_stopped_at(filer::fnOpenWrite, 1, After::kNever),
       {"put", "LOCAL", "C:\\"},
       true,
       put_stopped + "C:\\A.TXT on the palmtop is unchanged.\n"},
  };
  // Four blocks: the local file, earlier than a get's copy, the source of a put.
  const std::string earlier = "earlier" + std::string(3 * 2048, 'e');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base);
    fs::create_directories(local);
    fs::create_directories(palmtop);
    std::ofstream(local / "A.TXT") << earlier;
    std::ofstream(palmtop / "A.TXT") << "old";
    auto closes = std::make_shared<std::atomic<int>>(0);
    auto counted = [closes, script = c.script](const palmsim::DecodedRequest& r) {
      if (r.function == filer::fnCloseFile) ++*closes;
      return script(r);
    };
    const Outcome run = RunAgainst(counted, c.command, local / "A.TXT");
    EXPECT_EQ(run.code, 128 + c.signal) << run.err;
    EXPECT_EQ(run.err, c.said);
    EXPECT_EQ(closes->load() > 0, c.closes);
    // Far less than the attempts would take (a dripping reply: hours).
    EXPECT_LT(run.took, std::chrono::seconds(5));
    EXPECT_EQ(std::distance(fs::directory_iterator(local), {}), 1) << "no temporary file left";
    std::ifstream in(local / "A.TXT");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), earlier);
    EXPECT_EQ(fs::exists(palmtop / "A.TXT"), c.palmtop_file != nullptr);
    if (c.palmtop_file && *c.palmtop_file) {
      std::ifstream kept(palmtop / "A.TXT");
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), c.palmtop_file);
    }
  }
  fs::remove_all(base);
}

}  // namespace
