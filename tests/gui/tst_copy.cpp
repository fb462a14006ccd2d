// Copy commands against the far end: contents both ways, the progress bar's positions,
// failures in the middle, Abort, empty files, unsafe names from the far end, and the
// window held still (and a close request held back) while a copy runs.

#include <QElapsedTimer>
#include <QMenuBar>
#include <csignal>

#include "file_size_limit.h"
#include "parlane_rig.h"

namespace fs = std::filesystem;
using rig::ReadFile;
using rig::WriteFile;

class TstCopy : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<rig::Rig> f;
  std::vector<int> positions;  // the bar's value after each position call of TFiler

  void TrackPositions() {
    positions.clear();
    f->window->Filer->OnProgress = [this](int64_t start, int64_t total, int64_t done) {
      QCOMPARE(start, -1);
      QCOMPARE(total, 0);
      f->window->TransferProgress(start, total, done);
      positions.push_back(f->window->ProgressBar->value());
    };
  }

  void VerifyIdle() {
    QVERIFY(!f->window->TransferRunning);
    QVERIFY(f->window->AbortButton->isHidden());
    QVERIFY(f->window->ProgressBar->isHidden());
    QCOMPARE(f->window->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(f->window->btn2Local->isEnabled());
    QVERIFY(f->window->btnConnect->isEnabled());
    QVERIFY(f->window->menuBar()->isEnabled());
    QVERIFY(f->window->Parameters1->isEnabled());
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
    TrackPositions();
    f->window->btn2Remote->click();
    QCOMPARE(f->window->MessageText(), QString("Items copied"));
    QCOMPARE(ReadFile(f->drive / "A.BIN"), a);
    QCOMPARE(ReadFile(f->drive / "B.BIN"), b);
    QCOMPARE(ReadFile(f->drive / "C.BIN"), c);
    QVERIFY(f->messages->Find("Copying A.BIN to C:\\") >= 0);
    QVERIFY(f->messages->Find("Copying C.BIN to C:\\") >
            f->messages->Find("Copying B.BIN to C:\\"));
    QCOMPARE(positions.front(), 40);  // 2048 of 5000
    QCOMPARE(positions.back(), 100);
    VerifyIdle();

    // And back into another local directory, sizes taken from the listing.
    fs::create_directories(f->local / "back");
    QVERIFY(
        f->window->LocalDir->SetDirectory(QString::fromStdString((f->local / "back").string())));
    f->Refresh();
    f->SelectRemote({"A.BIN", "B.BIN", "C.BIN"});
    TrackPositions();
    f->window->btn2Local->click();
    QCOMPARE(f->window->MessageText(), QString("Items copied"));
    QCOMPARE(ReadFile(f->local / "back" / "A.BIN"), a);
    QCOMPARE(ReadFile(f->local / "back" / "B.BIN"), b);
    QCOMPARE(ReadFile(f->local / "back" / "C.BIN"), c);
    // A: blocks of 2048, 2048, 904; B: 2048 and the empty closing block; C: one byte.
    QCOMPARE(positions, (std::vector<int>{40, 81, 100, 100, 100, 100}));
    // The new files show in the local list.
    QCOMPARE(f->window->LocalFiles->Count(), 3);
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
    f->window->LocalFiles->Update();
    for (const Case& c : cases) {
      if (c.connected) f->window->btnConnect->click();  // connected, at the drive list
      f->SelectLocal({"A.BIN"});
      f->window->RemoteFiles->topLevelItem(2)->setSelected(true);
      f->sim->ClearRequests();
      (c.to_remote ? f->window->btn2Remote : f->window->btn2Local)->click();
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
    f->window->btn2Remote->click();
    QCOMPARE(f->window->MessageText(), QString("Items copied"));
    // Only the way up (a directory row is copied with its tree: tst_trees).
    f->SelectRemote({".."});
    f->window->btn2Local->click();
    QCOMPARE(f->window->MessageText(), QString("Items copied"));
    QVERIFY(f->Functions().empty());
    QVERIFY(!fs::exists(f->local / "SUB"));
    VerifyIdle();
  }

  void failedFileToRemoteShowsNamePausesAndGoesOn() {
    f->ConnectToRoot();
    for (const char* name : {"A.BIN", "B.BIN", "C.BIN"}) WriteFile(f->local / name, name);
    f->Refresh();
    f->SelectLocal({"A.BIN", "B.BIN", "C.BIN"});
    fs::remove(f->local / "B.BIN");  // gone between listing and copy
    QElapsedTimer clock;
    clock.start();
    f->window->btn2Remote->click();
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(f->window->MessageText(), QString("Errors during transfer!"));
    QCOMPARE(ReadFile(f->drive / "A.BIN"), std::string("A.BIN"));
    QCOMPARE(ReadFile(f->drive / "C.BIN"), std::string("C.BIN"));
    const int failed = f->messages->Find("Couldn't copy B.BIN");
    QVERIFY(failed > f->messages->Find("Copying B.BIN"));
    QCOMPARE(f->messages->texts.at(failed + 1), QString("Copying C.BIN to C:\\"));
    QVERIFY2(elapsed >= 1000, "the failed file's message stays for one second");
    QVERIFY(f->boxes.empty());
    VerifyIdle();
  }

  void failedFileToLocalShowsBoxAndGoesOn() {
    f->ConnectToRoot();
    for (const char* name : {"A.BIN", "C.BIN", "D.BIN"}) WriteFile(f->drive / name, name);
    fs::create_directories(f->local / "C.BIN");  // a directory where the file would go
    f->Refresh();
    f->SelectRemote({"A.BIN", "C.BIN", "D.BIN"});
    f->window->btn2Local->click();
    QCOMPARE(f->window->MessageText(), QString("Errors during transfer!"));
    QCOMPARE(f->boxes, QStringList{"Error|Couldn't copy file: C.BIN!"});
    QCOMPARE(ReadFile(f->local / "A.BIN"), std::string("A.BIN"));
    QVERIFY(fs::is_directory(f->local / "C.BIN"));
    QCOMPARE(ReadFile(f->local / "D.BIN"), std::string("D.BIN"));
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
    f->window->btn2Local->click();
    QCOMPARE(f->boxes, QStringList{"Error|Couldn't copy file: A.BIN!"});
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
    {
      const testsupport::FileSizeLimit limit(100000);
      QVERIFY(limit.set());
      f->window->btn2Local->click();
    }
    QCOMPARE(f->boxes.size(), qsizetype{1});
    QVERIFY(f->boxes[0].startsWith("Error|Couldn't copy file: BIG.BIN!\n"));
    QCOMPARE(f->window->MessageText(), QString("Errors during transfer!"));
    QVERIFY(f->window->Filer->IsConnected());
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
    f->ConnectToRoot();
    const fs::path from = to_remote ? f->local : f->drive;
    const fs::path to = to_remote ? f->drive : f->local;
    const std::string big = rig::RandomBytes(40000, 7);
    for (const char* name : {"A.BIN", "B.BIN", "C.BIN"}) WriteFile(from / name, big);
    WriteFile(to / "B.BIN", "earlier B");
    f->Refresh();
    f->SelectLocal({"A.BIN", "B.BIN", "C.BIN"});
    f->SelectRemote({"A.BIN", "B.BIN", "C.BIN"});
    bool bar_shown = false;
    rig::OnMessage click(*f->window, "Copying B.BIN", [&] {
      bar_shown = f->window->ProgressBar->isVisible();
      QTest::mouseClick(f->window->AbortButton, Qt::LeftButton);
    });
    (to_remote ? f->window->btn2Remote : f->window->btn2Local)->click();
    QVERIFY(click.done);
    QVERIFY(bar_shown);
    QCOMPARE(ReadFile(to / "A.BIN"), big);
    QVERIFY(!fs::exists(to / "C.BIN"));
    if (to_remote) {
      // The truncated B.BIN would pass for a whole file: it is removed, and the status bar
      // says so; the pane, read again, no longer lists it.
      QCOMPARE(f->window->MessageText(),
               QString("Errors during transfer! Incomplete file removed from the palmtop: B.BIN"));
      QVERIFY(!fs::exists(to / "B.BIN"));
      QVERIFY(f->Rows().contains("A.BIN") && !f->Rows().contains("B.BIN"));
    } else {
      QCOMPARE(f->window->MessageText(), QString("Errors during transfer!"));
      QCOMPARE(ReadFile(to / "B.BIN"), std::string("earlier B"));
    }
    // C was never opened on the palmtop.
    for (const std::string& path : f->Payloads(to_remote ? filer::fnOpenWrite : filer::fnOpenRead))
      QVERIFY(path.find("C.BIN") == std::string::npos);
    QVERIFY(f->boxes.empty());
    VerifyIdle();
    // A click outside a copy is cleared by the next poll: the next copy runs whole.
    f->window->AbortButtonClick();
    f->Refresh();
    f->SelectLocal({"C.BIN"});
    f->SelectRemote({"C.BIN"});
    (to_remote ? f->window->btn2Remote : f->window->btn2Local)->click();
    QCOMPARE(f->window->MessageText(), QString("Items copied"));
    QCOMPARE(ReadFile(to / "C.BIN"), big);
  }

  void timeOutDuringCopyReachesErrorHandler() {
    f->ConnectToRoot();
    const std::string big = rig::RandomBytes(40000, 5);
    for (const char* name : {"A.BIN", "B.BIN", "C.BIN"}) WriteFile(f->drive / name, big);
    WriteFile(f->local / "B.BIN", "earlier B");
    f->Refresh();
    f->SelectRemote({"A.BIN", "B.BIN", "C.BIN"});
    palmsim::Faults silent;
    silent.silent = true;
    rig::OnMessage mute(*f->window, "Copying B.BIN", [&] { f->sim->SetFaults(silent); });
    f->window->btn2Local->click();
    QVERIFY(mute.done);
    QCOMPARE(f->boxes.size(), qsizetype{1});
    QVERIFY(f->boxes[0].startsWith("Parlane|"));
    QVERIFY(!f->window->Filer->IsConnected());
    QCOMPARE(f->window->StatusText(), QString("Disconnected"));
    // The command ended at once: no summary, the earlier file whole, C never tried.
    QVERIFY(f->window->MessageText().startsWith("Copying B.BIN"));
    QCOMPARE(ReadFile(f->local / "A.BIN"), big);
    QCOMPARE(ReadFile(f->local / "B.BIN"), std::string("earlier B"));
    QVERIFY(!fs::exists(f->local / "C.BIN"));
    VerifyIdle();
  }

  void emptyFiles() {
    f->ConnectToRoot();
    // The first transfer of the window is an empty remote file: its start call leaves
    // ProgressTotal at 0, and the one position call must not divide by it.
    WriteFile(f->drive / "E.BIN", "");
    f->Refresh();
    QCOMPARE(f->window->ProgressTotal, 0);
    TrackPositions();
    f->SelectRemote({"E.BIN"});
    f->window->btn2Local->click();
    QCOMPARE(f->window->MessageText(), QString("Items copied"));
    QVERIFY(fs::exists(f->local / "E.BIN"));
    QCOMPARE(fs::file_size(f->local / "E.BIN"), uintmax_t{0});
    QCOMPARE(positions, (std::vector<int>{0}));

    // An empty local file: the start call hides the bar, no position call follows.
    f->window->ProgressTotal = 4096;
    WriteFile(f->local / "Z.BIN", "");
    f->Refresh();
    f->SelectLocal({"Z.BIN"});
    TrackPositions();
    f->window->btn2Remote->click();
    QCOMPARE(f->window->MessageText(), QString("Items copied"));
    QVERIFY(positions.empty());
    QCOMPARE(f->window->ProgressTotal, 4096);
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
      f->window->ProgressTotal = 0;
      f->window->ProgressBar->setValue(0);
      for (const Call& call : c.calls) {
        f->window->TransferProgress(call.start, call.total, call.done);
        QVERIFY2(f->window->ProgressBar->isVisible() == call.visible, c.name);
        QVERIFY2(f->window->ProgressBar->value() == call.value, c.name);
      }
      f->window->TransferProgress(0, 0, 0);
      QVERIFY(f->window->ProgressBar->isHidden());
    }
  }

  void unsafeRemoteNamesAreNotCopied() {
    f->ConnectToRoot();
    WriteFile(f->drive / "GOOD.TXT", "good");
    f->Refresh();
    // Names a hostile far end could send, listed as plain files.
    const std::vector<std::string> hostile = {"..",        ".",    "..\\X.TXT",
                                              "SUB/X.TXT", "/ETC", std::string("A\0B", 3)};
    for (const std::string& name : hostile) {
      filer::TFileListEntry entry;
      entry.Name = name;
      entry.Object.Init(0x20, 0, 4);
      f->window->RemoteList.push_back(entry);
    }
    f->window->RemoteList.erase(f->window->RemoteList.begin());  // the synthetic ".." directory
    f->window->ShowRemoteList();
    std::set<std::string> all(hostile.begin(), hostile.end());
    all.insert("GOOD.TXT");
    f->SelectRemote(all);
    f->window->btn2Local->click();
    QCOMPARE(f->window->MessageText(), QString("Errors during transfer!"));
    QCOMPARE(ReadFile(f->local / "GOOD.TXT"), std::string("good"));
    QCOMPARE(f->boxes.size(), qsizetype(hostile.size()));
    QVERIFY(f->boxes.front().startsWith("Error|Couldn't copy file: "));
    // Only GOOD.TXT was asked for; nothing else appeared anywhere.
    QCOMPARE(f->Payloads(filer::fnOpenRead).size(), size_t{1});
    std::vector<std::string> created;
    for (const auto& e : fs::recursive_directory_iterator(f->root))
      if (e.is_regular_file()) created.push_back(e.path().filename().string());
    std::sort(created.begin(), created.end());
    QCOMPARE(created, (std::vector<std::string>{"GOOD.TXT", "GOOD.TXT"}));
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
    f->ConnectToRoot();
    f->window->SaveOnExit = true;
    QList<int> quits;
    TApplication::QuitHook = [&](int code) { quits << code; };
    const std::string big = rig::RandomBytes(40000, 9);
    for (const char* name : {"A.BIN", "B.BIN", "C.BIN"}) WriteFile(f->drive / name, big);
    WriteFile(f->local / "B.BIN", "earlier");
    f->Refresh();
    if (during_copy) {
      f->SelectRemote({"A.BIN", "B.BIN", "C.BIN"});
      rig::OnMessage raiser(*f->window, "Copying B.BIN", [&] { ::raise(signal_number); });
      f->window->btn2Local->click();
      QVERIFY(raiser.done);
      QCOMPARE(f->window->MessageText(), QString("Errors during transfer!"));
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
      QCOMPARE(ReadFile(f->local / "A.BIN"), big);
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

  void windowHeldStillWhileCopyingAndCloseBoxRefused() {
    f->ConnectToRoot();
    const std::string big = rig::RandomBytes(40000, 3);
    for (const char* name : {"A.BIN", "B.BIN", "C.BIN"}) WriteFile(f->drive / name, big);
    fs::create_directories(f->drive / "SUB");
    f->Refresh();
    f->SelectRemote({"A.BIN", "B.BIN", "C.BIN"});
    std::vector<bool> enabled;
    rig::OnMessage closer(*f->window, "Copying B.BIN", [&] {
      for (QWidget* widget : std::initializer_list<QWidget*>{
               f->window->btnConnect, f->window->btnHangup, f->window->btnProperties,
               f->window->btnExit, f->window->btnDelRemote, f->window->btnRMDirRemote,
               f->window->btn2Local, f->window->RemoteFiles, f->window->LocalDir,
               f->window->LocalFiles, f->window->menuBar()})
        enabled.push_back(widget->isEnabled());
      enabled.push_back(f->window->Parameters1->isEnabled());
      enabled.push_back(f->window->Delete1->isEnabled());
      // Whatever the user tries here starts nothing; the close box is refused as Exit is.
      f->window->btnDelRemote->click();
      f->window->Parameters1->trigger();
      f->window->btnHangup->click();
      f->window->close();
    });
    f->window->btn2Local->click();
    QVERIFY(closer.done);
    QCOMPARE(enabled, std::vector<bool>(13, false));
    QCOMPARE(f->window->MessageText(), QString("Items copied"));
    for (const char* name : {"A.BIN", "B.BIN", "C.BIN"}) QCOMPARE(ReadFile(f->local / name), big);
    for (int code : f->Functions()) {
      QVERIFY(code != filer::fnDelete);
      QVERIFY(code != filer::fnHangup);
    }
    QCoreApplication::processEvents();
    QVERIFY(f->window->isVisible());
    // Once the copy has ended, the close box closes the window.
    QVERIFY(f->window->close());
    QVERIFY(!f->window->isVisible());
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TstCopy test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_copy.moc"
