// Copy commands against the far end: contents both ways, the progress bar's positions,
// failures in the middle, Abort, empty files, unsafe names from the far end, and the
// window held still (and a close request held back) while a copy runs.

#include <QElapsedTimer>
#include <QMenuBar>
#include <csignal>

#include "file_size_limit.h"
#include "parlane_rig.h"
#include "transfer_log.h"

namespace fs = std::filesystem;
using rig::ReadFile;
using rig::WriteFile;

class TstCopy : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<rig::Rig> f;

  // The percentages the message panel showed, in order.
  std::vector<int> Percentages() const {
    std::vector<int> seen;
    static const QRegularExpression percent(", (\\d+)%");
    for (const QString& text : f->messages->texts) {
      const QRegularExpressionMatch m = percent.match(text);
      if (m.hasMatch() && (seen.empty() || seen.back() != m.captured(1).toInt()))
        seen.push_back(m.captured(1).toInt());
    }
    return seen;
  }

  // The window again, over a far end paced as a cable at 115200 bit/s: a file of 32 KiB
  // takes some three seconds, long enough for the window to act while it is on the line.
  void OpenPaced() { f->OpenPacedAtRoot(115200); }
  // A.BIN and C.BIN of one block, B.BIN of sixteen.
  void ThreeFiles(const fs::path& from) {
    WriteFile(from / "A.BIN", rig::RandomBytes(2048, 11));
    WriteFile(from / "B.BIN", rig::RandomBytes(32768, 12));
    WriteFile(from / "C.BIN", rig::RandomBytes(2048, 13));
  }

  void VerifyIdle() {
    QVERIFY(!f->window->TransferRunning());
    QVERIFY(f->AbortButton()->isHidden());
    QVERIFY(f->ProgressBar()->isHidden());
    QCOMPARE(f->window->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(f->btn2Local()->isEnabled());
    QVERIFY(f->btnConnect()->isEnabled());
    QVERIFY(f->window->menuBar()->isEnabled());
    QVERIFY(f->Parameters1()->isEnabled());
  }

 private slots:
  void init() {
    f = std::make_unique<rig::Rig>(QTest::currentTestFunction(), rig::Rig::Drive::Empty);
    f->OpenOnLocal();
  }
  void cleanup() { f.reset(); }

  void copiesSeveralFilesBothWaysWithProgress() {
    f->ConnectToRoot();
    const std::string a = rig::RandomBytes(5000, 1), b = rig::RandomBytes(2048, 2),
                      c = std::string(1, '\x10');
    WriteFile(f->local / "A.BIN", a);
    WriteFile(f->local / "B.BIN", b);
    WriteFile(f->local / "C.BIN", c);
    f->Refresh();
    f->SelectLocal({"A.BIN", "B.BIN", "C.BIN"});
    f->btn2Remote()->click();
    QVERIFY(f->window->MessageText().startsWith("Items copied: "));
    QCOMPARE(ReadFile(f->drive / "A.BIN"), a);
    QCOMPARE(ReadFile(f->drive / "B.BIN"), b);
    QCOMPARE(ReadFile(f->drive / "C.BIN"), c);
    QVERIFY(f->messages->Find("Copying A.BIN (1 of 3 files)") >= 0);
    QVERIFY(f->messages->Find("Copying C.BIN (3 of 3 files)") >
            f->messages->Find("Copying B.BIN (2 of 3 files)"));
    // Over the whole plan of 7049 bytes: 2048 of them are 29 %.
    QCOMPARE(Percentages().at(1), 29);
    QCOMPARE(Percentages().back(), 100);
    // Every file is in the transfer log.
    QCOMPARE(f->TransferLogPanel()->Lines().size(), 3);
    VerifyIdle();

    // And back into another local directory, sizes taken from the listing.
    fs::create_directories(f->local / "back");
    QVERIFY(f->LocalDir()->SetDirectory(QString::fromStdString((f->local / "back").string())));
    f->Refresh();
    f->SelectRemote({"A.BIN", "B.BIN", "C.BIN"});
    f->messages->texts.clear();
    f->btn2Local()->click();
    QVERIFY(f->window->MessageText().startsWith("Items copied: "));
    QCOMPARE(ReadFile(f->local / "back" / "A.BIN"), a);
    QCOMPARE(ReadFile(f->local / "back" / "B.BIN"), b);
    QCOMPARE(ReadFile(f->local / "back" / "C.BIN"), c);
    // A: blocks of 2048, 2048, 904; B: 2048; C: one byte, over 7049 bytes.
    QCOMPARE(Percentages(), (std::vector<int>{0, 29, 58, 70, 99, 100}));
    // The new files show in the local list.
    QCOMPARE(f->LocalFiles()->Count(), 3);
    QVERIFY(f->boxes.empty());
    VerifyIdle();
  }

  void refusesWithoutLinkOrDirectory() {
    struct Case {
      bool connected;
      bool to_remote;
      const char* message;
    };
    const Case cases[] = {
        {false, true, "No connection!"},
        {false, false, "No connection!"},
        {true, true, "Change to the destination directory first!"},
        {true, false, "Cannot copy whole drive!"},
    };
    WriteFile(f->local / "A.BIN", "a");
    f->LocalFiles()->Update();
    for (const Case& c : cases) {
      if (c.connected) f->btnConnect()->click();  // connected, at the drive list
      f->SelectLocal({"A.BIN"});
      f->RemoteFiles()->topLevelItem(2)->setSelected(true);
      f->sim->ClearRequests();
      (c.to_remote ? f->btn2Remote() : f->btn2Local())->click();
      QCOMPARE(f->window->MessageText(), QString(c.message));
      QVERIFY(f->Functions().empty());
    }
    QVERIFY(!fs::exists(f->drive / "A.BIN"));
  }

  void nothingToCopySendsNothing() {
    f->ConnectToRoot();
    fs::create_directories(f->drive / "SUB");
    WriteFile(f->drive / "R.BIN", "r");
    WriteFile(f->local / "L.BIN", "l");
    f->Refresh();
    f->SelectLocal({});
    f->btn2Remote()->click();
    QVERIFY(f->window->MessageText().startsWith("Items copied: "));
    // Only the way up (a directory row is copied with its tree: tst_trees).
    f->SelectRemote({".."});
    f->btn2Local()->click();
    QVERIFY(f->window->MessageText().startsWith("Items copied: "));
    QVERIFY(f->Functions().empty());
    QVERIFY(!fs::exists(f->local / "SUB"));
    VerifyIdle();
  }

  // A file that fails is named with its reason in one box at the end; the others go on.
  void failedFilesAreNamedAndTheRestGoOn_data() {
    QTest::addColumn<bool>("to_remote");
    QTest::newRow("to remote: source gone") << true;
    QTest::newRow("to local: a directory in the way") << false;
  }
  void failedFilesAreNamedAndTheRestGoOn() {
    QFETCH(bool, to_remote);
    f->ConnectToRoot();
    const fs::path from = to_remote ? f->local : f->drive;
    const fs::path to = to_remote ? f->drive : f->local;
    for (const char* name : {"A.BIN", "B.BIN", "C.BIN"}) WriteFile(from / name, name);
    f->Refresh();
    f->SelectLocal({"A.BIN", "B.BIN", "C.BIN"});
    f->SelectRemote({"A.BIN", "B.BIN", "C.BIN"});
    if (to_remote) {
      fs::remove(f->local / "B.BIN");  // gone between listing and copy
    } else {
      fs::create_directories(f->local / "B.BIN");  // a directory where the file would go
    }
    (to_remote ? f->btn2Remote() : f->btn2Local())->click();
    QVERIFY(f->window->MessageText().startsWith(
        "Errors during transfer! 2 copied, 0 skipped, 1 failed"));
    QCOMPARE(ReadFile(to / "A.BIN"), std::string("A.BIN"));
    QCOMPARE(ReadFile(to / "C.BIN"), std::string("C.BIN"));
    QCOMPARE(f->boxes.size(), qsizetype{1});
    QVERIFY2(f->boxes[0].startsWith("Error|Couldn't copy:\nB.BIN: "), qPrintable(f->boxes[0]));
    QVERIFY(f->TransferLogPanel()->Lines().join("\n").contains("failed: "));
    VerifyIdle();
  }

  // A file that changed on the palmtop since it was listed arrives at another size than
  // the listing shows: it fails, and the earlier local file stays as it was.
  void fileOfAnotherSizeThanListedFails() {
    f->ConnectToRoot();
    WriteFile(f->drive / "A.BIN", "listed at ten");
    WriteFile(f->local / "A.BIN", "earlier");
    f->Refresh();
    WriteFile(f->drive / "A.BIN", "short");
    f->SelectRemote({"A.BIN"});
    rig::ModalAnswers replace({{"&Replace", "", {}}});
    f->btn2Local()->click();
    QCOMPARE(f->boxes.size(), qsizetype{1});
    QVERIFY(f->boxes[0].startsWith("Error|Couldn't copy:\nA.BIN: 5 of 13 bytes arrived"));
    QCOMPARE(ReadFile(f->local / "A.BIN"), std::string("earlier"));
    QCOMPARE(std::distance(fs::directory_iterator(f->local), {}), 1);
    VerifyIdle();
  }

  // A local disk that cannot take the file (here: a file-size limit) fails that file
  // only; the link stays up, the next file is copied, no partial file is left.
  void fullLocalDiskFailsTheFileAndGoesOn() {
    f->ConnectToRoot();
    WriteFile(f->drive / "BIG.BIN", rig::RandomBytes(200000, 3));
    WriteFile(f->drive / "SMALL.BIN", "small");
    WriteFile(f->local / "BIG.BIN", "earlier");
    f->Refresh();
    f->SelectRemote({"BIG.BIN", "SMALL.BIN"});
    std::signal(SIGXFSZ, SIG_IGN);
    rig::ModalAnswers replace({{"&Replace", "", {}}});
    {
      const testsupport::FileSizeLimit limit(100000);
      QVERIFY(limit.set());
      f->btn2Local()->click();
    }
    QCOMPARE(f->boxes.size(), qsizetype{1});
    QVERIFY(f->boxes[0].startsWith("Error|Couldn't copy:\nBIG.BIN: "));
    QVERIFY(f->window->MessageText().startsWith("Errors during transfer!"));
    QVERIFY(f->window->LinkWorker().Filer().IsConnected());
    QCOMPARE(ReadFile(f->local / "BIG.BIN"), std::string("earlier"));
    QCOMPARE(ReadFile(f->local / "SMALL.BIN"), std::string("small"));
    QCOMPARE(std::distance(fs::directory_iterator(f->local), {}), 2);
    VerifyIdle();
  }

  void abortDuringSecondOfThree_data() {
    QTest::addColumn<bool>("to_remote");
    QTest::newRow("to remote") << true;
    QTest::newRow("to local") << false;
  }
  void abortDuringSecondOfThree() {
    QFETCH(bool, to_remote);
    OpenPaced();
    const fs::path from = to_remote ? f->local : f->drive;
    const fs::path to = to_remote ? f->drive : f->local;
    ThreeFiles(from);
    WriteFile(to / "B.BIN", "earlier B");
    f->Refresh();
    f->SelectLocal({"A.BIN", "B.BIN", "C.BIN"});
    f->SelectRemote({"A.BIN", "B.BIN", "C.BIN"});
    bool bar_shown = false;
    rig::ModalAnswers replace({{"&Replace", "", {}}});
    rig::OnMessage click(*f->window, "Copying B.BIN (2 of 3 files)", [&] {
      bar_shown = f->ProgressBar()->isVisible();
      QTest::mouseClick(f->AbortButton(), Qt::LeftButton);
    });
    (to_remote ? f->btn2Remote() : f->btn2Local())->click();
    QVERIFY(click.done);
    QVERIFY(bar_shown);
    QCOMPARE(ReadFile(to / "A.BIN"), ReadFile(from / "A.BIN"));
    QVERIFY(!fs::exists(to / "C.BIN"));
    if (to_remote) {
      // The truncated B.BIN would pass for a whole file: it is removed, and the status bar
      // says so; the pane, read again, no longer lists it.
      QVERIFY(f->window->MessageText().startsWith("Copy stopped: 1 copied"));
      QVERIFY(
          f->window->MessageText().endsWith(". Incomplete file removed from the palmtop: B.BIN"));
      QVERIFY(!fs::exists(to / "B.BIN"));
      QVERIFY(f->Rows().contains("A.BIN") && !f->Rows().contains("B.BIN"));
    } else {
      QVERIFY(f->window->MessageText().startsWith("Copy stopped: 1 copied"));
      QCOMPARE(ReadFile(to / "B.BIN"), std::string("earlier B"));
    }
    // C was never opened on the palmtop.
    for (const std::string& path : f->Payloads(to_remote ? filer::fnOpenWrite : filer::fnOpenRead))
      QVERIFY(path.find("C.BIN") == std::string::npos);
    QVERIFY(f->boxes.empty());
    QCOMPARE(replace.Used(), size_t{1});
    VerifyIdle();
    // A click outside a copy is cleared by the next poll: the next copy runs whole.
    f->Copy().AbortButtonClick();
    f->Refresh();
    f->SelectLocal({"C.BIN"});
    f->SelectRemote({"C.BIN"});
    (to_remote ? f->btn2Remote() : f->btn2Local())->click();
    QVERIFY(f->window->MessageText().startsWith("Items copied: "));
    QCOMPARE(ReadFile(to / "C.BIN"), ReadFile(from / "C.BIN"));
  }

  // The palmtop goes silent in the middle of B.BIN: the copy says so in plain words, the
  // link is shown down, the earlier B.BIN stays whole and C is never tried.
  void lostLinkIsSaidInPlainWords() {
    OpenPaced();
    f->Copy().SetRetries(0);
    ThreeFiles(f->drive);
    WriteFile(f->local / "B.BIN", "earlier B");
    f->Refresh();
    f->SelectRemote({"A.BIN", "B.BIN", "C.BIN"});
    rig::ModalAnswers replace({{"&Replace", "", {}}});
    palmsim::Faults silent;
    silent.silent = true;
    rig::OnMessage mute(*f->window, "Copying B.BIN", [&] { f->sim->SetFaults(silent); });
    f->btn2Local()->click();
    QVERIFY(mute.done);
    QVERIFY(!f->window->LinkWorker().Filer().IsConnected());
    QCOMPARE(f->window->StatusText(), QString("Disconnected"));
    QCOMPARE(f->window->MessageText(), QString("The palmtop stopped answering during B.BIN"));
    QCOMPARE(f->boxes.size(), qsizetype{1});
    QVERIFY(f->boxes[0].contains("The link was lost"));
    QCOMPARE(ReadFile(f->local / "A.BIN"), ReadFile(f->drive / "A.BIN"));
    QCOMPARE(ReadFile(f->local / "B.BIN"), std::string("earlier B"));
    QVERIFY(!fs::exists(f->local / "C.BIN"));
    QVERIFY(f->AbortButton()->isHidden());
    QVERIFY(f->ProgressBar()->isHidden());
  }

  void emptyFiles() {
    f->ConnectToRoot();
    // The first transfer of the window is an empty remote file: its start call leaves
    // the total at 0, and the one position call must not divide by it.
    WriteFile(f->drive / "E.BIN", "");
    f->Refresh();
    f->SelectRemote({"E.BIN"});
    f->btn2Local()->click();
    QVERIFY(f->window->MessageText().startsWith("Items copied: "));
    QVERIFY(fs::exists(f->local / "E.BIN"));
    QCOMPARE(fs::file_size(f->local / "E.BIN"), uintmax_t{0});

    // An empty local file after a larger one: the start call hides the bar, no position
    // call follows.
    f->Copy().TransferProgress(0, 4096, 0);
    f->Copy().TransferProgress(0, 0, 0);
    WriteFile(f->local / "Z.BIN", "");
    f->Refresh();
    f->SelectLocal({"Z.BIN"});
    f->btn2Remote()->click();
    QVERIFY(f->window->MessageText().startsWith("Items copied: "));
    QVERIFY(fs::exists(f->drive / "Z.BIN"));
    VerifyIdle();
  }

  void progressForms() {
    struct Call {
      int64_t start, total, done;
      bool visible;
      int value;
    };
    struct Case {
      const char* name;
      std::vector<Call> calls;
    };
    const Case cases[] = {
        {"quarter", {{0, 4096, 0, true, 0}, {-1, 0, 1024, true, 25}, {0, 0, 0, false, 25}}},
        {"truncates", {{0, 3, 0, true, 0}, {-1, 0, 2, true, 66}}},
        {"past 21 MB", {{0, 2000000000, 0, true, 0}, {-1, 0, 1000000000, true, 50}}},
        {"past 2 GiB", {{0, 4294967295, 0, true, 0}, {-1, 0, 3221225472, true, 75}}},
        {"above the total", {{0, 10, 0, true, 0}, {-1, 0, 20, true, 100}}},
        {"no total", {{0, 0, 0, false, 0}, {-1, 0, 0, false, 0}}},
        {"size unknown", {{0, -1, 0, true, 0}, {-1, 0, 100, true, 0}}},
        {"new file starts empty",
         {{0, 100, 0, true, 0}, {-1, 0, 100, true, 100}, {0, 50, 0, true, 0}}},
    };
    for (const Case& c : cases) {
      f->Copy().TransferProgress(0, 0, 0);
      f->ProgressBar()->setValue(0);
      for (const Call& call : c.calls) {
        f->Copy().TransferProgress(call.start, call.total, call.done);
        QVERIFY2(f->ProgressBar()->isVisible() == call.visible, c.name);
        QVERIFY2(f->ProgressBar()->value() == call.value, c.name);
      }
      f->Copy().TransferProgress(0, 0, 0);
      QVERIFY(f->ProgressBar()->isHidden());
    }
  }

  void unsafeRemoteNamesAreNotCopied() {
    f->ConnectToRoot();
    WriteFile(f->drive / "GOOD.TXT", "good");
    f->Refresh();
    // Names a hostile far end could send, listed as plain files.
    const std::vector<std::string> hostile = {"..",        ".",    "..\\X.TXT",
                                              "SUB/X.TXT", "/ETC", std::string("A\0B", 3)};
    filer::TFileList listing(f->Remote().Entries().begin() + 1,  // not the synthetic ".."
                             f->Remote().Entries().end());
    for (const std::string& name : hostile) {
      filer::TFileListEntry entry;
      entry.Name = name;
      entry.Object.Init(0x20, 0, 4);
      listing.push_back(entry);
    }
    f->Remote().ShowListing(listing, f->RemotePath());
    std::set<std::string> all(hostile.begin(), hostile.end());
    all.insert("GOOD.TXT");
    f->SelectRemote(all);
    f->btn2Local()->click();
    QVERIFY(f->window->MessageText().startsWith("Errors during transfer!"));
    QCOMPARE(ReadFile(f->local / "GOOD.TXT"), std::string("good"));
    // One box names each refused file ("." and ".." rows are never copied).
    QCOMPARE(f->boxes.size(), qsizetype{1});
    QCOMPARE(f->boxes.front().count("refused as a local name"), qsizetype(hostile.size() - 2));
    // Only GOOD.TXT was asked for; nothing else appeared anywhere.
    QCOMPARE(f->Payloads(filer::fnOpenRead).size(), size_t{1});
    std::vector<std::string> created;
    for (const auto& e : fs::recursive_directory_iterator(f->root))
      if (e.is_regular_file()) created.push_back(e.path().filename().string());
    std::sort(created.begin(), created.end());
    // Besides the two copies of GOOD.TXT, only the transfer log's own file.
    QCOMPARE(created, (std::vector<std::string>{"GOOD.TXT", "GOOD.TXT", "Parlane-transfers.log"}));
  }

  void signalStopsTheCopyAndEndsTheProgram_data() {
    QTest::addColumn<int>("signal_number");
    QTest::addColumn<bool>("during_copy");
    QTest::newRow("SIGTERM during a copy") << SIGTERM << true;
    QTest::newRow("SIGHUP during a copy") << SIGHUP << true;
    QTest::newRow("SIGINT during a copy") << SIGINT << true;
    QTest::newRow("SIGTERM while idle") << SIGTERM << false;
  }
  void signalStopsTheCopyAndEndsTheProgram() {
    QFETCH(int, signal_number);
    QFETCH(bool, during_copy);
    OpenPaced();
    f->window->Settings().SaveOnExit = true;
    QList<int> quits;
    TApplication::QuitHook = [&](int code) { quits << code; };
    ThreeFiles(f->drive);
    WriteFile(f->local / "B.BIN", "earlier");
    f->Refresh();
    if (during_copy) {
      f->SelectRemote({"A.BIN", "B.BIN", "C.BIN"});
      rig::ModalAnswers replace({{"&Replace", "", {}}});
      // The signal's pipe is read by the event loop; the handler it calls is called here
      // at once, so that the copy is sure to be in B.BIN when it stops.
      rig::OnMessage raiser(*f->window, "Copying B.BIN (2 of 3 files)", [&] {
        ::raise(signal_number);
        f->window->QuitOnSignal(signal_number);
      });
      f->btn2Local()->click();
      QVERIFY(raiser.done);
      QVERIFY(f->window->MessageText().startsWith("Copy stopped"));
    } else {
      ::raise(signal_number);
    }
    QTRY_COMPARE(quits, QList<int>{128 + signal_number});
    // The file being received when the signal came is gone with its temporary file; the
    // earlier file of its name is untouched and nothing after it was copied.
    std::vector<std::string> local;
    for (const auto& e : fs::directory_iterator(f->local)) local.push_back(e.path().filename());
    std::sort(local.begin(), local.end());
    if (during_copy) {
      QCOMPARE(local, (std::vector<std::string>{"A.BIN", "B.BIN"}));
      QCOMPARE(ReadFile(f->local / "A.BIN"), ReadFile(f->drive / "A.BIN"));
    } else {
      QCOMPARE(local, std::vector<std::string>{"B.BIN"});
    }
    QCOMPARE(ReadFile(f->local / "B.BIN"), std::string("earlier"));
    // The window then ends as Exit ends it: settings saved, the link hung up.
    QVERIFY(!fs::exists(f->IniPath()));
    f->sim->ClearRequests();
    f->Close();
    QVERIFY(fs::exists(f->IniPath()));
    QCOMPARE(f->Functions(), std::vector<int>{filer::fnHangup});
  }

  // During a copy only the commands that need the link are disabled: the menus, the
  // local pane and the remote list stay usable, and the close box asks first. No keeps
  // the copy going; the window closes once it has ended.
  void onlyLinkCommandsHeldWhileCopyingAndCloseAsks() {
    OpenPaced();
    ThreeFiles(f->drive);
    f->Refresh();
    f->SelectRemote({"A.BIN", "B.BIN", "C.BIN"});
    std::vector<bool> held, usable;
    rig::ModalAnswers no({{"&No", "", {}}});
    QList<int> quits;
    TApplication::QuitHook = [&](int code) { quits << code; };
    rig::OnMessage closer(*f->window, "Copying B.BIN", [&] {
      TParlane& w = *f->window;
      for (QObject* o : std::initializer_list<QObject*>{
               f->btnConnect(), f->btnHangup(), f->btnProperties(), f->btnDelRemote(),
               f->btnRMDirRemote(), f->btn2Local(), f->Parameters1(), f->Delete1()})
        held.push_back(o->property("enabled").toBool());
      for (QObject* o : std::initializer_list<QObject*>{
               f->btnExit(), f->RemoteFiles(), f->LocalDir(), f->LocalFiles(), w.menuBar(),
               f->HelpContents1(), f->TransferLog1(), f->btnDelLocal()})
        usable.push_back(o->property("enabled").toBool());
      // Whatever the user tries on the link starts nothing.
      f->btnDelRemote()->click();
      f->Parameters1()->trigger();
      f->btnHangup()->click();
      QTimer::singleShot(0, &w, [&w] { w.close(); });
    });
    f->btn2Local()->click();
    QVERIFY(closer.done);
    QCOMPARE(held, std::vector<bool>(8, false));
    QCOMPARE(usable, std::vector<bool>(8, true));
    QCOMPARE(no.seen, std::vector<QString>{"Parlane|Stop the copy and quit?"});
    QVERIFY(f->window->MessageText().startsWith("Items copied"));
    for (const char* name : {"A.BIN", "B.BIN", "C.BIN"})
      QCOMPARE(ReadFile(f->local / name), ReadFile(f->drive / name));
    for (int code : f->Functions()) {
      QVERIFY(code != filer::fnDelete);
      QVERIFY(code != filer::fnHangup);
    }
    QVERIFY(f->window->isVisible());
    VerifyIdle();
    QVERIFY(f->window->close());
    QVERIFY(!f->window->isVisible());
    QTRY_COMPARE(quits, QList<int>{0});
  }

  // Yes to "Stop the copy and quit?": the copy stops (the file in hand removed) and the
  // program ends as Exit ends it.
  void closeDuringCopyStopsItAndQuits() {
    OpenPaced();
    QList<int> quits;
    TApplication::QuitHook = [&](int code) { quits << code; };
    ThreeFiles(f->drive);
    fs::remove(f->drive / "A.BIN");
    f->Refresh();
    f->SelectRemote({"B.BIN", "C.BIN"});
    rig::ModalAnswers yes({{"&Yes", "", {}}});
    rig::OnMessage closer(*f->window, "Copying B.BIN (1 of 2 files)", [&] {
      QTimer::singleShot(0, f->window.get(), [&] { f->window->close(); });
    });
    f->btn2Local()->click();
    QVERIFY(closer.done);
    QCOMPARE(yes.Used(), size_t{1});
    QVERIFY(f->window->MessageText().startsWith("Copy stopped"));
    QVERIFY(!fs::exists(f->local / "B.BIN"));
    QVERIFY(!fs::exists(f->local / "C.BIN"));
    QTRY_COMPARE_WITH_TIMEOUT(quits, QList<int>{0}, 10000);
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TstCopy test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_copy.moc"
