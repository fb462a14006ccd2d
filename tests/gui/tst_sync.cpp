// The Synchronise dialog against the far end: the plan's rows, a row left out, a conflict
// settled by the row's choice, and both panes showing the result.
#include <QComboBox>
#include <QMenu>

#include "parlane_rig.h"
#include "sync_dialog.h"

namespace fs = std::filesystem;
using rig::ReadFile;
using rig::WriteFile;

// Runs sync dialogs against a simulated palmtop drive and checks both the dialog's own report and
// the files left on disk. Each test starts from the same three unsynchronised files, one on the
// palmtop and two on the PC. Most tests build the dialog directly, call Prepare() to fill the
// plan, adjust rows or boxes, then click Start, whose results are read as soon as the click
// returns. The others go through the window's command, so that the reading before the dialog is
// covered too. Work that needs a reaction in mid-run is driven by callbacks set up before the
// blocking call.
class TstSync : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<rig::Rig> f;

  // Matches by prefix because a path cell may also carry the DOS name, as in "b.txt -> B.TXT". The
  // first match in table order wins, and null means that no top-level row fits.
  static QTreeWidgetItem* Row(TSyncDialog& d, const QString& path) {
    for (int r = 0; r < d.PlanTable->topLevelItemCount(); ++r)
      if (d.PlanTable->topLevelItem(r)->text(TSyncDialog::colPath).startsWith(path))
        return d.PlanTable->topLevelItem(r);
    return nullptr;
  }

  // Flattens each row to "action|path|size", so one comparison checks the content, number and
  // order of the rows.
  static QStringList Rows(TSyncDialog& d) {
    QStringList rows;
    for (int r = 0; r < d.PlanTable->topLevelItemCount(); ++r) {
      QTreeWidgetItem* row = d.PlanTable->topLevelItem(r);
      rows << row->text(TSyncDialog::colAction) + "|" + row->text(TSyncDialog::colPath) + "|" +
                  row->text(TSyncDialog::colSize);
    }
    return rows;
  }

 private slots:
  // The sizes matter to the tests below: SHOP.TXT has 4 bytes, a.txt 7 and b.txt 8. SHOP.TXT is on
  // the drive before the remote directory is opened.
  void init() {
    f = std::make_unique<rig::Rig>(QTest::currentTestFunction(), rig::Rig::Drive::Empty);
    f->OpenOnLocal();
    rig::Put(f->drive / "MEMOS" / "SHOP.TXT", "milk");
    WriteFile(f->local / "a.txt", "local a");
    WriteFile(f->local / "b.txt", "local b!");
    f->ConnectToRoot();
    f->OpenRemote("C:\\MEMOS\\");
  }
  // Also runs after a failed check, which leaves the test function early, so the next test gets a
  // fresh rig.
  void cleanup() { f.reset(); }

  void rowsLeftOutAndConflictsChosenPerRow() {
    TParlane& w = *f->window;
    {
      TSyncDialog d(w, f->local.string(), f->RemotePath());
      d.Prepare();
      QCOMPARE(Rows(d), QStringList({"Copy to PC|SHOP.TXT|4", "Copy to palmtop|a.txt -> A.TXT|7",
                                     "Copy to palmtop|b.txt -> B.TXT|8"}));
      QVERIFY(
          d.EstimateLabel->text().startsWith("1 to copy to the PC (4 bytes), 2 to the palmtop"));
      // Unchecking the row must also redo the estimate: the palmtop's share falls from 2 files and
      // 15 bytes to 1 file and 7 bytes.
      Row(d, "b.txt")->setCheckState(TSyncDialog::colAction, Qt::Unchecked);
      QVERIFY(d.EstimateLabel->text().contains(", 1 to the palmtop (7 bytes)"));
      d.StartButton->click();
      // The two are SHOP.TXT to the PC and a.txt to the palmtop; a row left out does not stop the
      // run from counting as all done.
      QCOMPARE(d.Summary.copied, size_t{2});
      QVERIFY(d.Summary.AllDone());
      QVERIFY(d.SummaryLabel->text().startsWith("2 copied, 0 deleted, 0 skipped, 0 failed"));
    }
    QCOMPARE(ReadFile(f->drive / "MEMOS" / "A.TXT"), std::string("local a"));
    QVERIFY(!fs::exists(f->drive / "MEMOS" / "B.TXT"));
    QCOMPARE(ReadFile(f->local / "SHOP.TXT"), std::string("milk"));
    QVERIFY(f->Remote().FindRemoteEntry("A.TXT"));  // the remote pane was read again
    QVERIFY(!w.TransferRunning());

    // Both sides change a.txt: the row's choice takes the palmtop's copy.
    WriteFile(f->local / "a.txt", "local a, edited");
    // Both edited texts are 15 bytes long, against 7 at the last sync, so each side differs from
    // what was synchronised while their sizes equal each other. Only the content read back at the
    // end tells which copy won.
    rig::Put(f->drive / "MEMOS" / "A.TXT", "palm a, edited!");
    rig::SetDate(f->drive / "MEMOS" / "A.TXT", 2030, 1, 1);
    {
      TSyncDialog d(w, f->local.string(), f->RemotePath());
      d.Prepare();
      QTreeWidgetItem* conflict = Row(d, "a.txt");
      QVERIFY(conflict);
      QCOMPARE(conflict->text(TSyncDialog::colAction), QString("Conflict"));
      // The combo box is a widget laid over the cell, not item text, so it has to be fetched
      // through the table; a row without one gives null.
      auto* choice =
          qobject_cast<QComboBox*>(d.PlanTable->itemWidget(conflict, TSyncDialog::colChoice));
      QVERIFY(choice);
      choice->setCurrentIndex(TSyncDialog::chPalmtop);
      d.StartButton->click();
      QVERIFY(d.Summary.AllDone());
    }
    QCOMPARE(ReadFile(f->local / "a.txt"), std::string("palm a, edited!"));
    // b.txt was left out of the first run and must still have its own text after the second.
    QCOMPARE(ReadFile(f->local / "b.txt"), std::string("local b!"));
  }

  void aRunThatDeletesMostFilesAsksOnce() {
    TParlane& w = *f->window;
    {
      // A complete first run puts all three files on both sides and in the record; without it the
      // missing local files could not be told from files new on the palmtop.
      TSyncDialog d(w, f->local.string(), f->RemotePath());
      d.Prepare();
      d.StartButton->click();
      QVERIFY(d.Summary.AllDone());
    }
    fs::remove(f->local / "a.txt");
    fs::remove(f->local / "b.txt");
    // The order matters: "No" leaves the palmtop's files in place, so the second pass meets the
    // same plan, while "Yes" first would leave nothing to delete.
    for (const char* answer : {"&No", "&Yes"}) {
      TSyncDialog d(w, f->local.string(), f->RemotePath());
      d.Prepare();
      d.DeleteBox->setChecked(true);
      // Created anew in each pass, so the count of one question belongs to this pass alone. It
      // must exist before Start is clicked, since the click does not return until the question is
      // answered.
      rig::ModalAnswers asked({{answer, {}, {}}});
      d.StartButton->click();
      QCOMPARE(asked.Used(), size_t{1});
      QCOMPARE(asked.unexpected, 0);
      QVERIFY(
          asked.seen[0].contains("plan deletes 2 of the 3 files the record holds on the "
                                 "palmtop, more than half"));
      const bool deleted = QString(answer) == "&Yes";
      QCOMPARE(d.Summary.deleted, size_t{deleted ? 2u : 0u});
      QCOMPARE(fs::exists(f->drive / "MEMOS" / "A.TXT"), !deleted);
      QCOMPARE(fs::exists(f->drive / "MEMOS" / "B.TXT"), !deleted);
      if (!deleted) QVERIFY(d.SummaryLabel->text().startsWith("Stopped before deleting anything"));
    }
  }

  void abortDuringASyncSaysCopyStopped() {
    // At 9600 bit/s, 20000 bytes need more than 16 seconds (160000 bits / 9600), so the file is
    // still under way when the click on Abort arrives.
    WriteFile(f->local / "big.bin", rig::RandomBytes(20000, 7));
    f->OpenPacedAtRoot(9600);
    f->OpenRemote("C:\\MEMOS\\");
    TParlane& w = *f->window;
    TSyncDialog d(w, f->local.string(), f->RemotePath());
    d.Prepare();
    // Set up before Start because the whole copy runs inside that click; the callback presses
    // Abort from within it, when the message for this file appears.
    rig::OnMessage abort(w, "Synchronising big.bin",
                         [&] { QTest::mouseClick(d.AbortButton, Qt::LeftButton); });
    d.StartButton->click();
    QVERIFY(abort.done);
    QVERIFY(d.Summary.aborted);
    // A stop is not a failure: no error in the summary, none in the message line.
    QVERIFY2(d.SummaryLabel->text().startsWith("Copy stopped: "),
             qPrintable(d.SummaryLabel->text()));
    QVERIFY(!d.SummaryLabel->text().contains("Failed"));
    QVERIFY(w.MessageText().startsWith("Copy stopped: "));
    // The file cut short on the palmtop is removed once the link is put right.
    QTRY_VERIFY(!w.LinkWorker().Busy());
    QVERIFY(!fs::exists(f->drive / "MEMOS" / "BIG.BIN"));
  }

  void menuCommandAndToolButtonOpenTheDialog() {
    QVERIFY(f->Communications1()->actions().contains(f->Synchronise1()));
    // Both ways in must lead to the same dialog. Closing it without Start copies nothing, so the
    // second pass finds the same three rows as the first.
    for (const std::function<void()>& open : std::vector<std::function<void()>>{
             [&] { f->Synchronise1()->trigger(); }, [&] { f->btnSync()->click(); }}) {
      // The walks before the dialog handle events too: wait for the dialog itself.
      bool seen = false;
      QTimer poll;
      // open() blocks while the modal dialog is up, so the timer does the checking from the
      // dialog's own event loop. It keeps polling until a visible sync dialog is the active modal
      // widget, then stops itself before closing it, which lets open() return.
      connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TSyncDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        poll.stop();
        seen = d->PlanTable->topLevelItemCount() == 3;
        d->CloseButton->click();
      });
      poll.start(5);
      open();
      QVERIFY(seen);
    }
  }

  void theWalksHandleEventsAndAbortStopsThem() {
    for (const char* sub : {"A", "B", "C"})
      for (int i = 0; i < 20; ++i)
        rig::Put(f->drive / "MEMOS" / sub / ("F" + std::to_string(i) + ".TXT"), "x");
    // At 9600 bit/s a directory of 20 entries takes about a second: the walk is inside B
    // when Abort comes.
    f->OpenPacedAtRoot(9600);
    f->OpenRemote("C:\\MEMOS\\");
    TParlane& w = *f->window;
    rig::EventTicks ticks;
    rig::ModalAnswers none(std::vector<rig::ModalAnswers::Answer>{});
    bool usable = false;
    // The button states are sampled inside the callback, because they are put back once the walk
    // has ended: Abort must be usable and the sync button disabled while reading.
    rig::OnMessage abort(w, "Reading C:\\MEMOS\\B\\... (", [&] {
      usable = f->AbortButton()->isVisible() && f->AbortButton()->isEnabled() &&
               !f->btnSync()->isEnabled();
      QTest::mouseClick(f->AbortButton(), Qt::LeftButton);
    });
    f->Synchronise1()->trigger();
    QVERIFY(abort.done);
    // Ticks counted during the walk show that the event loop was served while the directories were
    // read.
    QVERIFY(ticks.count > 0);
    QVERIFY(usable);
    QCOMPARE(w.MessageText(), QString("Reading stopped"));
    const std::vector<std::string> searches = f->Searches();
    // No search for C was sent, so the stop took effect during the walk and not after it had
    // finished.
    QVERIFY(std::find(searches.begin(), searches.end(), "C:\\MEMOS\\C\\*.*") == searches.end());
    // No dialog, nothing copied, no record, and the window usable again.
    QCOMPARE(none.Used(), size_t{0});
    QVERIFY(!fs::exists(f->local / ".parlane-sync"));
    QVERIFY(!fs::exists(f->local / "SHOP.TXT"));
    QVERIFY(f->AbortButton()->isHidden());
    QVERIFY(f->btnSync()->isEnabled());
    QVERIFY(!w.TransferRunning());
  }
};

int main(int argc, char** argv) {
  // The application object has to exist before any widget is made, and being declared first it is
  // also destroyed after the test object.
  TApplication app(argc, argv);
  TstSync test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_sync.moc"
