// Whole trees and DOS names in the window: a remote directory row copied with its tree
// after one confirmation, the local directory chosen copied to the palmtop with its tree,
// and long local names kept apart on their way to the palmtop.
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
    f->window->btn2Remote->click();
    QCOMPARE(ReadFile(f->drive / "LONGNAME.TXT"), std::string("there before"));
    QCOMPARE(ReadFile(f->drive / "LONGNA~1.TXT"), std::string("first"));
    QCOMPARE(ReadFile(f->drive / "LONGNA~2.TXT"), std::string("second"));
    QCOMPARE(f->window->MessageText(),
             QString("Items copied Names for DOS: longname1.txt -> LONGNA~1.TXT, "
                     "longname2.txt -> LONGNA~2.TXT"));
    QVERIFY(f->messages->Find("Copying longname2.txt to C:\\ as LONGNA~2.TXT") >= 0);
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
      f->window->btn2Local->click();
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
    QVERIFY(f->window->ProgressBar->isHidden());
    QVERIFY(!f->window->TransferRunning);
    QVERIFY(f->boxes.empty());

    // Answered No, nothing is copied.
    fs::remove_all(f->local / "DATA");
    f->SelectRemote({"DATA"});
    ModalAnswers no({{"&No", {}, {}}});
    f->window->btn2Local->click();
    QCOMPARE(f->window->MessageText(), QString("Nothing copied"));
    QVERIFY(!fs::exists(f->local / "DATA"));
  }

  void theLocalDirectoryChosenGoesToThePalmtopWithItsTree() {
    fs::create_directories(f->local / "memos" / "work");
    WriteFile(f->local / "memos" / "notes 2026.txt", "notes");
    WriteFile(f->local / "memos" / "work" / "plan.txt", "plan");
    f->ConnectToRoot();
    f->Refresh();
    f->window->LocalDir->Update();
    const auto rows = f->window->LocalDir->findItems("memos", Qt::MatchExactly);
    QCOMPARE(rows.size(), qsizetype(1));
    rows.front()->setSelected(true);
    f->window->CopyDirectorytoPalmtop2->trigger();
    QCOMPARE(ReadFile(f->drive / "MEMOS" / "NOTES_20.TXT"), std::string("notes"));
    QCOMPARE(ReadFile(f->drive / "MEMOS" / "WORK" / "PLAN.TXT"), std::string("plan"));
    QVERIFY2(f->window->MessageText().startsWith("2 copied, 0 skipped, 0 failed, 9 bytes in "),
             qPrintable(f->window->MessageText()));
    QVERIFY(f->window->MessageText().endsWith(
        "Names for DOS: memos/notes 2026.txt -> MEMOS\\NOTES_20.TXT"));
    // The remote pane shows the new directory.
    QVERIFY(f->window->FindRemoteEntry("MEMOS") != nullptr);
    QVERIFY(f->boxes.empty());
  }
};

QTEST_MAIN(TstTrees)
#include "tst_trees.moc"
