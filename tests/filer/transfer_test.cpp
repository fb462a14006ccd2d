// Receiving and sending files through the far end: contents, block boundaries, progress,
// abort, the earlier local file, the size a receive must reach, destinations that are no
// plain file, what replacing a file keeps, and repeats after lost replies.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

#include "far_end.h"
#include "file_size_limit.h"

namespace {

using test::FarEnd;

// A local path given where a remote one belongs, or the reverse, or a bare string, does
// not compile; the right order does.
using filer::LocalPath;
using filer::RemotePath;
using filer::TFiler;
using Expected = std::optional<uint32_t>;
// The expected size is spelled out in each GetFile check because a pointer to member carries no
// default arguments, even though most calls below leave it out.
static_assert(
    std::is_invocable_v<decltype(&TFiler::GetFile), TFiler&, RemotePath, LocalPath, Expected>);
static_assert(
    !std::is_invocable_v<decltype(&TFiler::GetFile), TFiler&, LocalPath, RemotePath, Expected>);
// Two bare strings being refused shows that neither path type is made implicitly from std::string,
// so a caller has to say which side each path belongs to.
static_assert(
    !std::is_invocable_v<decltype(&TFiler::GetFile), TFiler&, std::string, std::string, Expected>);
static_assert(std::is_invocable_v<decltype(&TFiler::PutFileAs), TFiler&, LocalPath, RemotePath>);
static_assert(!std::is_invocable_v<decltype(&TFiler::PutFileAs), TFiler&, RemotePath, LocalPath>);
static_assert(!std::is_invocable_v<decltype(&TFiler::PutFile), TFiler&, RemotePath, LocalPath>);

// Adds a progress recorder to the far-end fixture, whose filer talks to the simulated palmtop sim.
// The tests reach the palmtop's C: directly as the host directory drive, and keep received files
// in local.
class Transfer : public FarEnd {
 protected:
  // The done value of each progress call, in order. It keeps growing across transfers, so a test
  // clears it before a transfer it wants to see alone.
  std::vector<int64_t> progress;
  // The hook stays installed for the rest of the test, so later transfers, sends included, are
  // recorded and checked too. These transfers state no size and no offset, hence -1 and 0 in every
  // call.
  void TrackProgress() {
    filer.OnProgress = [this](int64_t start, int64_t total, int64_t done) {
      EXPECT_EQ(start, -1);
      EXPECT_EQ(total, 0);
      progress.push_back(done);
    };
  }
};

TEST_F(Transfer, RoundTripsAreByteIdentical) {
  // The sizes sit around the 2048-byte block: one byte short, exactly full, one byte over and two
  // full blocks. The last is 1536 full blocks and 17 bytes, long enough for a slip in block order
  // or count to show.
  const size_t sizes[] = {0, 1, 2047, 2048, 2049, 4096, 3 * 1024 * 1024 + 17};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string original = test::RandomBytes(size, static_cast<uint32_t>(size));
    test::WriteFile(drive / "IN.BIN", original);
    // got.bin stays from one size to the next, so from the second size on this also replaces an
    // earlier file, the longer one of which must leave nothing behind.
    ASSERT_EQ(filer.GetFile(filer::RemotePath("C:\\IN.BIN"),
                            filer::LocalPath((local / "got.bin").string())),
              filer::OperationResult::kReceived);
    EXPECT_EQ(test::ReadFile(local / "got.bin"), original);

    // What goes back is the received copy under a new remote name, so OUT.BIN has passed through
    // both directions before it is compared.
    ASSERT_EQ(filer.PutFileAs(filer::LocalPath((local / "got.bin").string()),
                              filer::RemotePath("C:\\OUT.BIN")),
              filer::OperationResult::kSent);
    EXPECT_EQ(test::ReadFile(drive / "OUT.BIN"), original);
  }
}

TEST_F(Transfer, EscapeBytesSurviveBothWays) {
  // Every byte is the DLE character, the worst case for escaping on the line. 5000 bytes make two
  // full blocks and one of 904, so full and short blocks are both covered.
  const std::string dles(5000, '\x10');
  test::WriteFile(local / "DLE.BIN", dles);
  ASSERT_EQ(filer.PutFileAs(filer::LocalPath((local / "DLE.BIN").string()),
                            filer::RemotePath("C:\\DLE.BIN")),
            filer::OperationResult::kSent);
  EXPECT_EQ(test::ReadFile(drive / "DLE.BIN"), dles);
  ASSERT_EQ(filer.GetFile(filer::RemotePath("C:\\DLE.BIN"),
                          filer::LocalPath((local / "back.bin").string())),
            filer::OperationResult::kReceived);
  EXPECT_EQ(test::ReadFile(local / "back.bin"), dles);
}

TEST_F(Transfer, ProgressAfterEveryBlockIncludingTheEmptyLastOne) {
  TrackProgress();
  // Exactly two full blocks: neither is short, so only a third, empty read tells the receiver that
  // the file has ended. That read reports progress too, which gives 4096 twice.
  test::WriteFile(drive / "F4096.BIN", std::string(4096, 'a'));
  ASSERT_EQ(
      filer.GetFile(filer::RemotePath("C:\\F4096.BIN"), filer::LocalPath((local / "f").string())),
      filer::OperationResult::kReceived);
  EXPECT_EQ(progress, (std::vector<int64_t>{2048, 4096, 4096}));
  std::vector<int> blocks;
  for (int f : Functions())
    if (f == filer::fnReadBlock) blocks.push_back(f);
  EXPECT_EQ(blocks.size(), 3u);

  progress.clear();
  test::WriteFile(drive / "EMPTY.BIN", "");
  // Forgets the requests of the receive above, so that Functions() lists this transfer alone.
  sim->ClearRequests();
  ASSERT_EQ(
      filer.GetFile(filer::RemotePath("C:\\EMPTY.BIN"), filer::LocalPath((local / "e").string())),
      filer::OperationResult::kReceived);
  // An empty file still takes one read, and that read gives the single report of 0.
  EXPECT_EQ(progress, (std::vector<int64_t>{0}));
  EXPECT_TRUE(test::fs::exists(local / "e"));
  // The full list of function codes in order, so an added, missing or reordered request fails here
  // even if the file itself comes out right.
  EXPECT_EQ(Functions(), (std::vector<int>{11, 22, 12, 1}));

  progress.clear();
  test::WriteFile(local / "empty", "");
  sim->ClearRequests();
  ASSERT_EQ(filer.PutFileAs(filer::LocalPath((local / "empty").string()),
                            filer::RemotePath("C:\\E2.BIN")),
            filer::OperationResult::kSent);
  // An empty send differs from an empty receive: no block goes out, so nothing is reported, and
  // the exchange is two requests long.
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(Functions(), (std::vector<int>{3, 1}));

  test::WriteFile(local / "two", std::string(2048, 'b'));
  ASSERT_EQ(
      filer.PutFileAs(filer::LocalPath((local / "two").string()), filer::RemotePath("C:\\TWO.BIN")),
      filer::OperationResult::kSent);
  // A sender knows where its file ends, so a full last block is not followed by an empty one: one
  // report here, where a receive of 2048 bytes would give two.
  EXPECT_EQ(progress, (std::vector<int64_t>{2048}));
}

TEST_F(Transfer, AbortAfterTheFirstBlockKeepsTheEarlierLocalFile) {
  test::WriteFile(drive / "BIG.BIN", test::RandomBytes(10000, 1));
  test::WriteFile(local / "big.bin", "earlier contents");
  int polls = 0;
  // Only the first poll asks for a stop and later ones say no, so the filer has to act on that one
  // answer rather than ask again.
  filer.OnCheckAbort = [&] { return ++polls == 1; };
  EXPECT_EQ(filer.GetFile(filer::RemotePath("C:\\BIG.BIN"),
                          filer::LocalPath((local / "big.bin").string())),
            filer::OperationResult::kAborted);
  // The received blocks go to a temporary file and replace the destination only at the end, which
  // is why a stopped receive can leave the earlier contents whole.
  EXPECT_EQ(test::ReadFile(local / "big.bin"), "earlier contents");
  EXPECT_FALSE(filer.TransferFileOpen());
  EXPECT_EQ(Functions().back(), filer::fnCloseFile) << "the palmtop's file is closed";
  // Nothing else is left in the directory: the temporary file is gone.
  EXPECT_EQ(std::distance(test::fs::directory_iterator(local), {}), 1);

  // The hook is still installed; setting the count back to zero makes the first poll of the send
  // the one that stops it.
  polls = 0;
  sim->ClearRequests();
  EXPECT_EQ(filer.PutFileAs(filer::LocalPath((local / "big.bin").string()),
                            filer::RemotePath("C:\\SENT.BIN")),
            filer::OperationResult::kAborted);
  // A stopped send begins with the same code as the finished empty send in the progress test, but
  // 21 follows where that one has 1.
  EXPECT_EQ(Functions(), (std::vector<int>{3, 21}));
}

TEST_F(Transfer, AStoppedReceiveWhoseCloseFailsIsStillStopped) {
  test::WriteFile(drive / "BIG.BIN", test::RandomBytes(10000, 3));
  // The palmtop falls silent in the same poll that asks for the stop, so the close that follows
  // gets no answer. The caller must still see kAborted, not a timeout from the cleaning up.
  filer.OnCheckAbort = [&] {
    palmsim::Faults silent;
    silent.silent = true;
    sim->SetFaults(silent);
    return true;
  };
  EXPECT_EQ(filer.GetFile(filer::RemotePath("C:\\BIG.BIN"),
                          filer::LocalPath((local / "big.bin").string())),
            filer::OperationResult::kAborted);
  EXPECT_FALSE(filer.TransferFileOpen());
  // Nothing had this name before, so after the stop there must be no file at all, not even an
  // empty one.
  EXPECT_FALSE(test::fs::exists(local / "big.bin"));
  EXPECT_FALSE(filer.IsConnected()) << "a close that went unanswered leaves the link down";
  sim->SetFaults({});
}

TEST_F(Transfer, NoNewFileWhenNothingWasThere) {
  test::WriteFile(drive / "BIG.BIN", test::RandomBytes(10000, 2));
  // The counterpart of the test with an earlier local file: here a destination created too early
  // would stay behind as a new file. 10000 bytes span several blocks, so the stop falls well
  // before the end.
  filer.OnCheckAbort = [] { return true; };
  EXPECT_EQ(filer.GetFile(filer::RemotePath("C:\\BIG.BIN"),
                          filer::LocalPath((local / "new.bin").string())),
            filer::OperationResult::kAborted);
  EXPECT_FALSE(test::fs::exists(local / "new.bin"));
}

TEST_F(Transfer, LocalFilesThatCannotBeUsed) {
  test::WriteFile(drive / "A.TXT", "a");
  test::fs::create_directories(local / "adir");
  // A directory in the place of the file and a missing parent directory both come back as a result
  // code, whereas a write that fails later in a receive throws EInOutError.
  EXPECT_EQ(
      filer.GetFile(filer::RemotePath("C:\\A.TXT"), filer::LocalPath((local / "adir").string())),
      filer::OperationResult::kLocalCreate);
  EXPECT_EQ(filer.GetFile(filer::RemotePath("C:\\A.TXT"),
                          filer::LocalPath((local / "missing" / "a").string())),
            filer::OperationResult::kLocalCreate);
  // A local file that cannot be read leaves the remote file of that name alone.
  test::WriteFile(drive / "N.TXT", "remote contents");
  // With the list emptied, the check for no requests proves the order: the local file is opened
  // before the palmtop is asked for anything. The other order could already have touched N.TXT by
  // the time the open failed.
  sim->ClearRequests();
  EXPECT_EQ(filer.PutFileAs(filer::LocalPath((local / "nothing").string()),
                            filer::RemotePath("C:\\N.TXT")),
            filer::OperationResult::kLocalOpen);
  EXPECT_TRUE(sim->Requests().empty());
  EXPECT_EQ(test::ReadFile(drive / "N.TXT"), "remote contents");
}

TEST_F(Transfer, PulledCableMidReceiveLeavesTheEarlierFile) {
  test::WriteFile(drive / "BIG.BIN", test::RandomBytes(20000, 3));
  test::WriteFile(local / "big.bin", "earlier");
  int blocks = 0;
  filer.OnCheckAbort = [&] {
    // The silence starts at the second poll. 20000 bytes need ten blocks, so much of the file is
    // still to come.
    if (++blocks == 2)
      sim->SetFaults([] {
        palmsim::Faults f;
        f.silent = true;
        return f;
      }());
    // Never asks for a stop, so the receive can only end through the missing answers, and that has
    // to surface as an exception rather than a result code.
    return false;
  };
  EXPECT_THROW(filer.GetFile(filer::RemotePath("C:\\BIG.BIN"),
                             filer::LocalPath((local / "big.bin").string())),
               filer::ETimeoutException);
  EXPECT_EQ(test::ReadFile(local / "big.bin"), "earlier");
  EXPECT_EQ(std::distance(test::fs::directory_iterator(local), {}), 1);
  // Plugged back: the next connect works.
  sim->SetFaults({});
  // The link is marked down first so that Connect starts a new connection instead of relying on
  // the state the timeout left.
  filer.MarkLinkDown();
  filer.Connect(1);
}

TEST_F(Transfer, LocalWriteFailureIsReportedAndLeavesNoPartialFile) {
  test::WriteFile(drive / "BIG.BIN", test::RandomBytes(50000, 4));
  test::WriteFile(local / "big.bin", "earlier");
  // By default SIGXFSZ ends the process when a write passes the file size limit. Ignored, it lets
  // the write fail with an error that the filer can report. The setting stays for the rest of the
  // process.
  std::signal(SIGXFSZ, SIG_IGN);
  {
    // Lives only for this block, so the limit is gone before the checks below. With 2048-byte
    // blocks the 10000 bytes are passed within the fifth one (4 * 2048 = 8192, 5 * 2048 = 10240),
    // far from the end of the 50000.
    const testsupport::FileSizeLimit limit(10000);
    ASSERT_TRUE(limit.set());
    EXPECT_THROW(filer.GetFile(filer::RemotePath("C:\\BIG.BIN"),
                               filer::LocalPath((local / "big.bin").string())),
                 filer::EInOutError);
  }
  EXPECT_EQ(test::ReadFile(local / "big.bin"), "earlier");
  EXPECT_EQ(std::distance(test::fs::directory_iterator(local), {}), 1);
}

// The palmtop's close goes out while the received copy is put in place; a copy that
// cannot be put in place (something else took its name meanwhile) still fails the file.
TEST_F(Transfer, AFileThatCannotBePutInPlaceFailsAfterThePalmtopsClose) {
  test::WriteFile(drive / "A.TXT", "new");
  const test::fs::path destination = local / "a.txt";
  // Called once the contents are complete and just before they take the destination's name. A
  // directory now holds that name, and a plain file cannot be renamed over a directory, so the
  // last step fails.
  filer.OnBeforeReplace = [&] {
    test::fs::create_directories(destination / "in the way");
    return true;
  };
  EXPECT_THROW(
      filer.GetFile(filer::RemotePath("C:\\A.TXT"), filer::LocalPath(destination.string())),
      filer::EInOutError);
  filer.OnBeforeReplace = nullptr;
  EXPECT_TRUE(test::fs::is_directory(destination / "in the way"));
  EXPECT_EQ(std::distance(test::fs::directory_iterator(local), {}), 1) << "a temporary file left";
  // Checked with ASSERT because back() on an empty vector is undefined.
  ASSERT_FALSE(Functions().empty());
  EXPECT_EQ(Functions().back(), filer::fnCloseFile);
}

TEST_F(Transfer, KeptOnlyWhenTheExpectedSizeArrived) {
  struct Case {
    size_t actual;
    uint32_t expected;
    filer::OperationResult result;
    long blocks;  // read requests sent
  };
  // A short block ends a file, so 100 bytes take one read whatever was expected. With 2048
  // expected of 10000, the first block only reaches the size and the second passes it, hence two
  // reads. A matching 4096 needs the empty third read. 0xFFFFFFFF is an ordinary expectation, not
  // a mark for "no size given"; an empty optional is that.
  const Case cases[] = {
      {100, 10000, filer::OperationResult::kWrongSize, 1},
      {10000, 100, filer::OperationResult::kWrongSize,
       1},  // stops at the first block past the size
      {10000, 2048, filer::OperationResult::kWrongSize, 2},
      {100, 0xFFFFFFFFu, filer::OperationResult::kWrongSize, 1},
      {4096, 4096, filer::OperationResult::kReceived, 3},
      {0, 0, filer::OperationResult::kReceived, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.actual) + " bytes, " + std::to_string(c.expected) + " expected");
    const std::string bytes = test::RandomBytes(c.actual, 6);
    test::WriteFile(drive / "F.BIN", bytes);
    // Written anew for each case, because a receive that is kept replaces it.
    test::WriteFile(local / "f.bin", "earlier");
    sim->ClearRequests();
    EXPECT_EQ(filer.GetFile(filer::RemotePath("C:\\F.BIN"),
                            filer::LocalPath((local / "f.bin").string()), c.expected),
              c.result);
    EXPECT_EQ(test::ReadFile(local / "f.bin"),
              c.result == filer::OperationResult::kReceived ? bytes : "earlier");
    // The one entry is f.bin itself, so the temporary file is gone whether the copy was kept or
    // dropped.
    EXPECT_EQ(std::distance(test::fs::directory_iterator(local), {}), 1);
    const auto codes = Functions();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), filer::fnReadBlock), c.blocks);
    EXPECT_EQ(codes.back(), filer::fnCloseFile) << "the remote file is closed";
    EXPECT_FALSE(filer.TransferFileOpen());
  }
}

TEST_F(Transfer, DestinationsThatAreNoPlainFileAreRefusedAndLeftAlone) {
  test::WriteFile(drive / "A.TXT", "a");
  // Opening a named pipe for writing waits until a reader opens it, so a receive that tried its
  // destination by opening it could hang here. The kind has to be found out first.
  ASSERT_EQ(::mkfifo((local / "pipe").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = (local / "sock").string();
  // sun_path is a short fixed array. Strictly less leaves room for the terminating zero that
  // strcpy writes.
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, sock_path.c_str());
  // Binding is what creates the socket's entry in the directory, and the entry outlives the
  // descriptor.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The refusal has to look through the link: the message expected for to-pipe names the pipe it
  // leads to, not the link.
  test::fs::create_symlink(local / "pipe", local / "to-pipe");
  struct Case {
    const char* name;
    const char* kind;
  };
  std::vector<Case> cases = {
      {"pipe", "a named pipe"}, {"sock", "a socket"}, {"to-pipe", "a named pipe"}};
  // A device node of its own, in the scratch folder (only root may make one).
  if (::mknod((local / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    cases.push_back({"null", "a character device"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat before {};
    // lstat looks at the entry itself, so for to-pipe the link's own inode is compared. An entry
    // replaced by a new file would show as another inode or another type in the mode.
    ASSERT_EQ(::lstat((local / c.name).c_str(), &before), 0);
    sim->ClearRequests();
    // A try block rather than EXPECT_THROW, because the message must also name the kind of file
    // found.
    try {
      filer.GetFile(filer::RemotePath("C:\\A.TXT"), filer::LocalPath((local / c.name).string()));
      ADD_FAILURE() << "not refused";
    } catch (const filer::EInOutError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("it is ") + c.kind + ", not a regular file"),
                std::string::npos)
          << e.what();
    }
    EXPECT_TRUE(Functions().empty()) << "refused before anything is asked of the palmtop";
    struct stat after {};
    ASSERT_EQ(::lstat((local / c.name).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  // Three entries, or four where the device node could be made; a temporary file left by a refusal
  // would add one.
  EXPECT_EQ(std::distance(test::fs::directory_iterator(local), {}),
            static_cast<long>(cases.size()));
  ::close(sock);
}

TEST_F(Transfer, ReplacingAFileKeepsItsPermissionsOwnerLinksAndNames) {
  test::WriteFile(drive / "NEW.TXT", "new contents");
  // ASSERT_EQ returns from the function it stands in, so a failure here leaves only the lambda and
  // the test goes on to its other checks.
  const auto get = [&](const test::fs::path& to) {
    ASSERT_EQ(filer.GetFile(filer::RemotePath("C:\\NEW.TXT"), filer::LocalPath(to.string())),
              filer::OperationResult::kReceived)
        << to;
  };
  // Permission bits, and the owner where this process may set it.
  const bool as_root = ::geteuid() == 0;
  for (mode_t mode : {0600, 0640, 0755}) {
    SCOPED_TRACE(mode);
    // The name holds the mode in decimal: 0600 gives mode384. Each mode therefore has a file of
    // its own, and all three count in the total at the end.
    const test::fs::path file = local / ("mode" + std::to_string(mode));
    test::WriteFile(file, "earlier");
    // Set with chmod because the bits a new file gets depend on the umask.
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    if (as_root) {
      // An owner other than root: a replacement made by root and not handed back would belong to 0
      // and fail the comparison below.
      ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    struct stat before {};
    ::stat(file.c_str(), &before);
    get(file);
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(test::ReadFile(file), "new contents");
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }

  // A symbolic link stays one; the file it leads to takes the contents, and the
  // temporary file went beside that file.
  test::fs::create_directories(local / "elsewhere");
  test::WriteFile(local / "elsewhere" / "target.txt", "earlier");
  // The link's text is relative to the link's own directory. It is compared as text below, so a
  // link remade with an absolute path would fail even if it led to the same file.
  test::fs::create_symlink("elsewhere/target.txt", local / "link.txt");
  get(local / "link.txt");
  EXPECT_TRUE(test::fs::is_symlink(local / "link.txt"));
  EXPECT_EQ(test::fs::read_symlink(local / "link.txt"), "elsewhere/target.txt");
  EXPECT_EQ(test::ReadFile(local / "elsewhere" / "target.txt"), "new contents");
  EXPECT_EQ(std::distance(test::fs::directory_iterator(local / "elsewhere"), {}), 1);

  // A file with a second name stays one file with both names.
  test::WriteFile(local / "first.txt", "earlier");
  // Renaming a temporary file over first.txt would split the pair and leave the old contents under
  // second.txt. The new contents must therefore go into the existing file, which the two checks
  // after the receive confirm.
  test::fs::create_hard_link(local / "first.txt", local / "second.txt");
  get(local / "first.txt");
  EXPECT_EQ(test::ReadFile(local / "second.txt"), "new contents");
  EXPECT_TRUE(test::fs::equivalent(local / "first.txt", local / "second.txt"));

  // The seven are three mode files, elsewhere, link.txt, first.txt and second.txt.
  EXPECT_EQ(std::distance(test::fs::directory_iterator(local), {}), 7) << "nothing left over";
}

TEST_F(Transfer, LocalFileTooLargeToListIsRefusedBeforeAnythingIsSent) {
  test::WriteFile(drive / "BIG.BIN", "remote contents");
  test::WriteFile(local / "huge.bin", "");
  // 100 bytes past what 32 bits can count: cut to 32 bits, the size would read as 100 and pass for
  // a small file. The shift is done in 64 bits because it would overflow an int.
  test::fs::resize_file(local / "huge.bin", (uint64_t{4} << 30) + 100);  // sparse
  EXPECT_EQ(filer.PutFileAs(filer::LocalPath((local / "huge.bin").string()),
                            filer::RemotePath("C:\\BIG.BIN")),
            filer::OperationResult::kLocalTooLarge);
  EXPECT_TRUE(sim->Requests().empty());
  EXPECT_EQ(test::ReadFile(drive / "BIG.BIN"), "remote contents");
  EXPECT_FALSE(filer.TransferFileOpen());
}

TEST_F(Transfer, LostRepliesAreRepeatedWithoutDoubleWork) {
  palmsim::Faults faults;
  // A fixed seed, so that the choice of dropped replies does not vary between runs of the test.
  faults.seed = 7;
  // When only the reply is lost, the palmtop has already done the work. A repeat must be answered
  // without doing it again, or a block would be written twice or, on reading, passed over.
  faults.drop_reply_one_in = 4;
  sim->SetFaults(faults);
  const std::string original = test::RandomBytes(40000, 5);
  test::WriteFile(local / "src.bin", original);
  ASSERT_EQ(filer.PutFileAs(filer::LocalPath((local / "src.bin").string()),
                            filer::RemotePath("C:\\SRC.BIN")),
            filer::OperationResult::kSent);
  EXPECT_EQ(test::ReadFile(drive / "SRC.BIN"), original) << "no block written twice";
  // The faults are still in force, so the receive loses replies as well.
  ASSERT_EQ(filer.GetFile(filer::RemotePath("C:\\SRC.BIN"),
                          filer::LocalPath((local / "back.bin").string())),
            filer::OperationResult::kReceived);
  EXPECT_EQ(test::ReadFile(local / "back.bin"), original) << "no block skipped";
}

TEST_F(Transfer, PathsOutsideTheDriveNeverReachTheHostFile) {
  test::WriteFile(root / "secret.txt", "host secret");
  for (const std::string remote :
       {"C:\\..\\secret.txt", "C:\\..\\..\\..\\etc\\passwd", "/etc/passwd", "G:\\X.TXT"}) {
    SCOPED_TRACE(remote);
    // The result is not looked at; what counts is what reached the local file. A drive letter
    // other than C: and a host path with forward slashes are tried along with the climbs through
    // "..".
    filer.GetFile(filer::RemotePath(remote), filer::LocalPath((local / "leak").string()));
    // file_size throws for a missing file, so each of these receives must leave a local file, and
    // an empty one.
    EXPECT_EQ(test::fs::file_size(local / "leak"), 0u);
  }
}

}  // namespace
