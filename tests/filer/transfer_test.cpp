// Receiving and sending files through the far end: contents, block boundaries, progress,
// abort, the earlier local file, and repeats after lost replies.
#include <sys/resource.h>

#include <csignal>

#include "far_end.h"

namespace {

using test::FarEnd;

class Transfer : public FarEnd {
 protected:
  std::vector<int32_t> progress;
  void TrackProgress() {
    filer.OnProgress = [this](int32_t start, int32_t total, int32_t done) {
      EXPECT_EQ(start, -1);
      EXPECT_EQ(total, 0);
      progress.push_back(done);
    };
  }
};

TEST_F(Transfer, RoundTripsAreByteIdentical) {
  const size_t sizes[] = {0, 1, 2047, 2048, 2049, 4096, 3 * 1024 * 1024 + 17};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string original = test::RandomBytes(size, static_cast<uint32_t>(size));
    test::WriteFile(drive / "IN.BIN", original);
    ASSERT_EQ(filer.GetFile("C:\\IN.BIN", (local / "got.bin").string()), filer::orReceived);
    EXPECT_EQ(test::ReadFile(local / "got.bin"), original);

    ASSERT_EQ(filer.PutFileAs((local / "got.bin").string(), "C:\\OUT.BIN"), filer::orSent);
    EXPECT_EQ(test::ReadFile(drive / "OUT.BIN"), original);
  }
}

TEST_F(Transfer, EscapeBytesSurviveBothWays) {
  const std::string dles(5000, '\x10');
  test::WriteFile(local / "DLE.BIN", dles);
  ::chdir(local.c_str());
  ASSERT_EQ(filer.PutFile("DLE.BIN", "C:\\"), filer::orSent);
  EXPECT_EQ(test::ReadFile(drive / "DLE.BIN"), dles);
  ASSERT_EQ(filer.GetFile("C:\\DLE.BIN", (local / "back.bin").string()), filer::orReceived);
  EXPECT_EQ(test::ReadFile(local / "back.bin"), dles);
}

TEST_F(Transfer, ProgressAfterEveryBlockIncludingTheEmptyLastOne) {
  TrackProgress();
  test::WriteFile(drive / "F4096.BIN", std::string(4096, 'a'));
  ASSERT_EQ(filer.GetFile("C:\\F4096.BIN", (local / "f").string()), filer::orReceived);
  EXPECT_EQ(progress, (std::vector<int32_t>{2048, 4096, 4096}));
  std::vector<int> blocks;
  for (int f : Functions())
    if (f == filer::fnReadBlock) blocks.push_back(f);
  EXPECT_EQ(blocks.size(), 3u);

  progress.clear();
  test::WriteFile(drive / "EMPTY.BIN", "");
  sim->ClearRequests();
  ASSERT_EQ(filer.GetFile("C:\\EMPTY.BIN", (local / "e").string()), filer::orReceived);
  EXPECT_EQ(progress, (std::vector<int32_t>{0}));
  EXPECT_TRUE(test::fs::exists(local / "e"));
  EXPECT_EQ(Functions(), (std::vector<int>{11, 22, 12, 1}));

  progress.clear();
  test::WriteFile(local / "empty", "");
  sim->ClearRequests();
  ASSERT_EQ(filer.PutFileAs((local / "empty").string(), "C:\\E2.BIN"), filer::orSent);
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(Functions(), (std::vector<int>{3, 1}));

  test::WriteFile(local / "two", std::string(2048, 'b'));
  ASSERT_EQ(filer.PutFileAs((local / "two").string(), "C:\\TWO.BIN"), filer::orSent);
  EXPECT_EQ(progress, (std::vector<int32_t>{2048}));
}

TEST_F(Transfer, AbortAfterTheFirstBlockKeepsTheEarlierLocalFile) {
  test::WriteFile(drive / "BIG.BIN", test::RandomBytes(10000, 1));
  test::WriteFile(local / "big.bin", "earlier contents");
  int polls = 0;
  filer.OnCheckAbort = [&] { return ++polls == 1; };
  EXPECT_EQ(filer.GetFile("C:\\BIG.BIN", (local / "big.bin").string()), filer::orAborted);
  EXPECT_EQ(test::ReadFile(local / "big.bin"), "earlier contents");
  EXPECT_FALSE(filer.TransferOpen);
  EXPECT_EQ(Functions().back(), filer::fnReadBlock) << "no closing request after an abort";
  // Nothing else is left in the directory: the temporary file is gone.
  EXPECT_EQ(std::distance(test::fs::directory_iterator(local), {}), 1);

  polls = 0;
  sim->ClearRequests();
  EXPECT_EQ(filer.PutFileAs((local / "big.bin").string(), "C:\\SENT.BIN"), filer::orAborted);
  EXPECT_EQ(Functions(), (std::vector<int>{3, 21}));
}

TEST_F(Transfer, NoNewFileWhenNothingWasThere) {
  test::WriteFile(drive / "BIG.BIN", test::RandomBytes(10000, 2));
  filer.OnCheckAbort = [] { return true; };
  EXPECT_EQ(filer.GetFile("C:\\BIG.BIN", (local / "new.bin").string()), filer::orAborted);
  EXPECT_FALSE(test::fs::exists(local / "new.bin"));
}

TEST_F(Transfer, LocalFilesThatCannotBeUsed) {
  test::WriteFile(drive / "A.TXT", "a");
  test::fs::create_directories(local / "adir");
  EXPECT_EQ(filer.GetFile("C:\\A.TXT", (local / "adir").string()), filer::orLocalCreate);
  EXPECT_EQ(filer.GetFile("C:\\A.TXT", (local / "missing" / "a").string()), filer::orLocalCreate);
  // A local file that cannot be read leaves the remote file of that name alone.
  test::WriteFile(drive / "N.TXT", "remote contents");
  sim->ClearRequests();
  EXPECT_EQ(filer.PutFileAs((local / "nothing").string(), "C:\\N.TXT"), filer::orLocalOpen);
  EXPECT_TRUE(sim->Requests().empty());
  EXPECT_EQ(test::ReadFile(drive / "N.TXT"), "remote contents");
}

TEST_F(Transfer, PulledCableMidReceiveLeavesTheEarlierFile) {
  test::WriteFile(drive / "BIG.BIN", test::RandomBytes(20000, 3));
  test::WriteFile(local / "big.bin", "earlier");
  int blocks = 0;
  filer.OnCheckAbort = [&] {
    if (++blocks == 2) sim->SetFaults([] { palmsim::Faults f; f.silent = true; return f; }());
    return false;
  };
  EXPECT_THROW(filer.GetFile("C:\\BIG.BIN", (local / "big.bin").string()),
               filer::ETimeoutException);
  EXPECT_EQ(test::ReadFile(local / "big.bin"), "earlier");
  EXPECT_EQ(std::distance(test::fs::directory_iterator(local), {}), 1);
  // Plugged back: the next connect works.
  sim->SetFaults({});
  filer.Connected = false;
  EXPECT_EQ(filer.Connect(1), filer::prSuccess);
}

TEST_F(Transfer, LocalWriteFailureIsReportedAndLeavesNoPartialFile) {
  test::WriteFile(drive / "BIG.BIN", test::RandomBytes(50000, 4));
  test::WriteFile(local / "big.bin", "earlier");
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 10000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(filer.GetFile("C:\\BIG.BIN", (local / "big.bin").string()), filer::EInOutError);
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(test::ReadFile(local / "big.bin"), "earlier");
  EXPECT_EQ(std::distance(test::fs::directory_iterator(local), {}), 1);
}

TEST_F(Transfer, LostRepliesAreRepeatedWithoutDoubleWork) {
  palmsim::Faults faults;
  faults.seed = 7;
  faults.drop_reply_one_in = 4;
  sim->SetFaults(faults);
  const std::string original = test::RandomBytes(40000, 5);
  test::WriteFile(local / "src.bin", original);
  ASSERT_EQ(filer.PutFileAs((local / "src.bin").string(), "C:\\SRC.BIN"), filer::orSent);
  EXPECT_EQ(test::ReadFile(drive / "SRC.BIN"), original) << "no block written twice";
  ASSERT_EQ(filer.GetFile("C:\\SRC.BIN", (local / "back.bin").string()), filer::orReceived);
  EXPECT_EQ(test::ReadFile(local / "back.bin"), original) << "no block skipped";
}

TEST_F(Transfer, PathsOutsideTheDriveNeverReachTheHostFile) {
  test::WriteFile(root / "secret.txt", "host secret");
  for (const std::string remote :
       {"C:\\..\\secret.txt", "C:\\..\\..\\..\\etc\\passwd", "/etc/passwd", "G:\\X.TXT"}) {
    SCOPED_TRACE(remote);
    filer.GetFile(remote, (local / "leak").string());
    EXPECT_EQ(test::fs::file_size(local / "leak"), 0u);
  }
}

}  // namespace
