// Whole trees and DOS names in the window: a remote directory row copied with its tree
// after one confirmation, the local directory chosen copied to the palmtop with its tree,
// long local names kept apart on their way to the palmtop, and the walk before a copy
// stopped by Abort.
#include "parlane_rig.h"

namespace fs = std::filesystem;
using rig::ModalAnswers;
using rig::ReadFile;
using rig::WriteFile;

class TstTrees : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<rig::Rig> f;

 private slots:
  void init() {
    f = std::make_unique<rig::Rig>(QTest::currentTestFunction(), rig::Rig::Drive::Empty);
    f->OpenOnLocal();
  }
  void cleanup() { f.reset(); }

  void longNamesToThePalmtopAreKeptApart() {
    WriteFile(f->drive / "LONGNAME.TXT", "there before");
    WriteFile(f->local / "longname1.txt", "first");
    WriteFile(f->local / "longname2.txt", "second");
    f->ConnectToRoot();
    f->Refresh();
    f->SelectLocal({"longname1.txt", "longname2.txt"});
    // The entry of the first one's DOS name is its destination, as for any short name:
    // replaced after the question any replace asks.
    rig::ModalAnswers replace({{"&Replace", "", {}}});
    f->btn2Remote()->click();
    QCOMPARE(replace.Used(), size_t{1});
    QCOMPARE(ReadFile(f->drive / "LONGNAME.TXT"), std::string("first"));
    QCOMPARE(ReadFile(f->drive / "LONGNA~1.TXT"), std::string("second"));
    QVERIFY(f->window->MessageText().startsWith("Items copied: 2 copied"));
    QVERIFY(f->window->MessageText().endsWith(
        "Names for DOS: longname1.txt -> LONGNAME.TXT, longname2.txt -> LONGNA~1.TXT"));
    QVERIFY(f->messages->Find("Copying longname2.txt (2 of 2 files)") >= 0);
  }

  void aRemoteDirectoryRowIsCopiedWithItsTree() {
    fs::create_directories(f->drive / "DATA" / "SUB");
    WriteFile(f->drive / "DATA" / "A.TXT", "alpha");
    WriteFile(f->drive / "DATA" / "SUB" / "B.TXT", rig::RandomBytes(3000, 1));
    WriteFile(f->drive / "TOP.TXT", "top");
    f->ConnectToRoot();
    f->Refresh();
    f->SelectRemote({"DATA", "TOP.TXT"});
    {
      ModalAnswers answers({{"&Yes", {}, {}}});
      f->btn2Local()->click();
      QCOMPARE(answers.unexpected, 0);
      QCOMPARE(answers.seen.size(), size_t{1});
      QVERIFY2(answers.seen[0].endsWith("Copy 3 files (3008 bytes) to " +
                                        QString::fromStdString(f->local.string()) + "?"),
               qPrintable(answers.seen[0]));
    }
    QCOMPARE(ReadFile(f->local / "DATA" / "SUB" / "B.TXT"),
             ReadFile(f->drive / "DATA" / "SUB" / "B.TXT"));
    QCOMPARE(ReadFile(f->local / "DATA" / "A.TXT"), std::string("alpha"));
    QCOMPARE(ReadFile(f->local / "TOP.TXT"), std::string("top"));
    QVERIFY2(f->window->MessageText().startsWith("3 copied, 0 skipped, 0 failed, 3008 bytes in "),
             qPrintable(f->window->MessageText()));
    QVERIFY(f->messages->Find("Copying C:\\DATA\\SUB\\B.TXT (3 of 3 files)") >= 0);
    QVERIFY(f->ProgressBar()->isHidden());
    QVERIFY(!f->window->TransferRunning());
    QVERIFY(f->boxes.empty());

    // Answered No, nothing is copied.
    fs::remove_all(f->local / "DATA");
    f->SelectRemote({"DATA"});
    ModalAnswers no({{"&No", {}, {}}});
    f->btn2Local()->click();
    QCOMPARE(f->window->MessageText(), QString("Nothing copied"));
    QVERIFY(!fs::exists(f->local / "DATA"));
  }

  void theLocalDirectoryChosenGoesToThePalmtopWithItsTree() {
    fs::create_directories(f->local / "memos" / "work");
    WriteFile(f->local / "memos" / "notes 2026.txt", "notes");
    WriteFile(f->local / "memos" / "work" / "plan.txt", "plan");
    f->ConnectToRoot();
    f->Refresh();
    f->LocalDir()->Update();
    const auto rows = f->LocalDir()->findItems("memos", Qt::MatchExactly);
    QCOMPARE(rows.size(), qsizetype(1));
    rows.front()->setSelected(true);
    f->CopyDirectorytoPalmtop2()->trigger();
    QCOMPARE(ReadFile(f->drive / "MEMOS" / "NOTES_20.TXT"), std::string("notes"));
    QCOMPARE(ReadFile(f->drive / "MEMOS" / "WORK" / "PLAN.TXT"), std::string("plan"));
    QVERIFY2(f->window->MessageText().startsWith("2 copied, 0 skipped, 0 failed, 9 bytes in "),
             qPrintable(f->window->MessageText()));
    QVERIFY(f->window->MessageText().endsWith(
        "Names for DOS: memos/notes 2026.txt -> MEMOS\\NOTES_20.TXT"));
    // The remote pane shows the new directory.
    QVERIFY(f->Remote().FindRemoteEntry("MEMOS") != nullptr);
    QVERIFY(f->boxes.empty());

    // Again, onto the files now there: each is asked about, with both dates; Skip leaves
    // the palmtop's file as it was, Replace replaces it.
    WriteFile(f->local / "memos" / "notes 2026.txt", "notes, edited");
    WriteFile(f->local / "memos" / "work" / "plan.txt", "plan, edited");
    ModalAnswers answers({{"&Skip", {}, {}}, {"&Replace", {}, {}}});
    f->CopyDirectorytoPalmtop2()->trigger();
    QCOMPARE(answers.Used(), size_t{2});
    QCOMPARE(answers.unexpected, 0);
    QVERIFY2(answers.seen[0].startsWith("Replace|MEMOS\\NOTES_20.TXT is already there."),
             qPrintable(answers.seen[0]));
    QVERIFY(answers.seen[0].contains("There now: "));
    QVERIFY(answers.seen[1].startsWith("Replace|MEMOS\\WORK\\PLAN.TXT is already there."));
    QCOMPARE(ReadFile(f->drive / "MEMOS" / "NOTES_20.TXT"), std::string("notes"));
    QCOMPARE(ReadFile(f->drive / "MEMOS" / "WORK" / "PLAN.TXT"), std::string("plan, edited"));
    QVERIFY2(f->window->MessageText().startsWith("1 copied, 1 skipped, 0 failed, 12 bytes in "),
             qPrintable(f->window->MessageText()));
  }

  // The walk before a tree copy handles window messages between entries and says how far
  // it is; Abort stops it: nothing is asked, nothing copied, the panes stay as they were.
  void aTreeWalkHandlesEventsAndAbortStopsIt() {
    for (const char* sub : {"A", "B", "C"})
      for (int i = 0; i < 20; ++i)
        rig::Put(f->drive / "TREE" / sub / ("F" + std::to_string(i) + ".TXT"), "x");
    fs::create_directories(f->local / "memos" / "a");
    fs::create_directories(f->local / "memos" / "b");
    WriteFile(f->local / "memos" / "b" / "note.txt", "note");
    // A far end paced at 9600 bit/s: a directory of 20 entries takes about a second, long
    // enough for the window to stop the walk inside it.
    f->OpenPacedAtRoot(9600);
    f->Refresh();
    TParlane& w = *f->window;
    const QStringList rows = f->Rows();
    rig::EventTicks ticks;
    auto abort_at = [&](const QString& prefix, bool* abort_usable) {
      return std::make_unique<rig::OnMessage>(w, prefix, [this, abort_usable] {
        *abort_usable = f->AbortButton()->isVisible() && f->AbortButton()->isEnabled() &&
                        !f->btn2Local()->isEnabled();
        QTest::mouseClick(f->AbortButton(), Qt::LeftButton);
      });
    };
    ModalAnswers none(std::vector<ModalAnswers::Answer>{});

    bool usable = false;
    auto get = abort_at("Reading C:\\TREE\\B\\... (", &usable);
    f->SelectRemote({"TREE"});
    f->btn2Local()->click();
    QVERIFY(get->done);
    QVERIFY(ticks.count > 0);
    QVERIFY(usable);
    QCOMPARE(w.MessageText(), QString("Reading stopped"));
    const std::vector<std::string> searches = f->Searches();
    QVERIFY(std::find(searches.begin(), searches.end(), "C:\\TREE\\C\\*.*") == searches.end());
    QCOMPARE(std::distance(fs::directory_iterator(f->local), {}), 1);  // memos alone

    const QString memos = QString::fromStdString((f->local / "memos").string());
    usable = false;
    ticks.count = 0;
    auto put = abort_at("Reading " + memos + "/b... (", &usable);
    f->LocalDir()->Update();
    const auto chosen = f->LocalDir()->findItems("memos", Qt::MatchExactly);
    QCOMPARE(chosen.size(), qsizetype(1));
    chosen.front()->setSelected(true);
    f->CopyDirectorytoPalmtop2()->trigger();
    QVERIFY(put->done);
    QVERIFY(ticks.count > 0);
    QVERIFY(usable);
    QCOMPARE(w.MessageText(), QString("Reading stopped"));
    QVERIFY(!fs::exists(f->drive / "MEMOS"));

    QCOMPARE(f->Rows(), rows);
    QVERIFY(f->AbortButton()->isHidden());
    QVERIFY(!w.TransferRunning());
    QCOMPARE(none.Used(), size_t{0});
    QVERIFY(f->boxes.empty());
  }
};

QTEST_MAIN(TstTrees)
#include "tst_trees.moc"
