// File management commands against the far end and the local file system: the prompt's
// texts, rename and new directory with their failures, the confirmation walks with Yes,
// No, All and Cancel, remove-directory passing over files, and a time-out in a walk.
#include "parlane_rig.h"

using rig::ModalAnswers;
namespace fs = std::filesystem;
using rig::ReadFile;
using rig::WriteFile;

namespace {

// Reads the rows from the window's list, not from the disk, so comparing the result with the
// directory shows whether the list followed a command. The names come in the list's own order, and
// expected lists must be written in that order.
QStringList LocalNames(TParlane& w) {
  QStringList names;
  const auto* files = rig::Find<TFileListBox>(w, "LocalFiles");
  for (int i = 0; i < files->Count(); ++i) names << files->Text(i);
  return names;
}

}  // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each one. A slot
// ending in _data fills the table for the test of the same name, and that test then runs once for
// each row.
class TstFiles : public QObject {
  Q_OBJECT

 private:
  // Owns the window, the simulated palmtop and the directories of one run. It is rebuilt for each
  // data row too, so no row sees files or messages of the row before.
  std::unique_ptr<rig::Rig> f;

  // Each file holds its own name as content, so a test can tell after a rename which file it is
  // reading. Update() comes last because SelectLocal() can only pick names the list already shows.
  void MakeLocal(std::initializer_list<const char*> names) {
    for (const char* name : names) WriteFile(f->local / name, name);
    f->LocalFiles()->Update();
  }

 private slots:
  // The drive starts empty, so a test on the remote side puts there exactly the files and
  // directories it later counts.
  void init() {
    f = std::make_unique<rig::Rig>(QTest::currentTestFunction(), rig::Rig::Drive::Empty);
    f->OpenOnLocal();
  }
  // Destroys the rig here and not in the next init(): there the new Rig would be built before the
  // assignment released the old one, and two would exist at once.
  void cleanup() { f.reset(); }

  // Both dialogs block until they are answered, so each key is queued before the call that opens
  // the dialog, and the checks follow once that call has returned.
  void dialogsAnswerKeys() {
    // The Confirm box: its four buttons left to right, Enter for Yes, Esc for Cancel.
    QStringList order;
    // The zero timer can't fire before control is back in an event loop, and the next one to run
    // is the box's own. So press() must come before ConfirmBox(), never after it.
    auto press = [&order](Qt::Key key) {
      QTimer::singleShot(0, [&order, key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;  // the box never came: ConfirmBox below does not return
        // Both presses share this list; without the clear the second would add its buttons to
        // those of the first.
        order.clear();
        // A check macro in here would only leave the lambda. The mismatch goes in front of the
        // button texts instead, where the comparison after the call finds it.
        if (box->windowTitle() != "Confirm" || box->icon() != QMessageBox::Question)
          order << "wrong caption or icon";
        auto buttons = box->buttons();
        // buttons() promises no screen order, so the x position decides what is left and right.
        std::sort(buttons.begin(), buttons.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        for (QAbstractButton* b : buttons) order << b->text();
        // The key goes to the box and not to a button, so it is the box's default and escape
        // buttons that answer.
        QTest::keyClick(box, key);
      });
    };
    press(Qt::Key_Return);
    QVERIFY(ConfirmBox("Really delete: X?") == TConfirmAnswer::Yes);
    QCOMPARE(order, (QStringList{"&Yes", "&No", "Cancel", "&All"}));
    press(Qt::Key_Escape);
    QVERIFY(ConfirmBox("Really delete: X?") == TConfirmAnswer::Cancel);

    // The prompt: the focus in NewName, Enter for OK, Esc for Cancel.
    TMisc2Dlg& dlg = TheMisc2Dlg();
    for (auto [key, accepted] :
         {std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Escape, false}}) {
      bool modal = false;
      QWidget* focus = nullptr;
      // The init capture is needed because C++17 lets no lambda capture a structured binding. What
      // the lambda sees is stored in modal and focus and checked after Ask() returns.
      QTimer::singleShot(0, [&, key = key] {
        modal = QApplication::activeModalWidget() == &dlg;
        focus = dlg.focusWidget();
        QTest::keyClick(dlg.NewName, key);
      });
      QCOMPARE(dlg.Ask("Rename...", "Old name:", "A", "New name:", "A"), accepted);
      QVERIFY(modal);
      QCOMPARE(focus, static_cast<QWidget*>(dlg.NewName));
      // The old name is there to be read, not edited.
      QVERIFY(!dlg.OldName->isEnabled());
    }
  }

  void renameLocal_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("files");  // what the list shows afterwards
    QTest::addColumn<QString>("moved_to");   // where A.TXT's content is afterwards
    QTest::newRow("new name") << "OK"
                              << "N.TXT"
                              << "" << QStringList{"B.TXT", "N.TXT"} << "N.TXT";
    QTest::newRow("existing name")
        << "OK"
        << "B.TXT"
        << "Cannot rename file!" << QStringList{"A.TXT", "B.TXT"} << "A.TXT";
    // A name with a directory in it moves the file: A.TXT leaves the listed directory, so only
    // B.TXT remains in the list and the content turns up in SUB.
    QTest::newRow("directory part") << "OK"
                                    << "SUB/M.TXT"
                                    << "" << QStringList{"B.TXT"} << "SUB/M.TXT";
    // NONE is never made, so the rename has no target directory, and A.TXT must stay where it was.
    QTest::newRow("missing directory")
        << "OK"
        << "NONE/M.TXT"
        << "Cannot rename file!" << QStringList{"A.TXT", "B.TXT"} << "A.TXT";
    QTest::newRow("unchanged") << "OK"
                               << "A.TXT"
                               << "" << QStringList{"A.TXT", "B.TXT"} << "A.TXT";
    QTest::newRow("empty") << "OK"
                           << ""
                           << "Cannot rename file!" << QStringList{"A.TXT", "B.TXT"} << "A.TXT";
    QTest::newRow("cancel") << "Cancel"
                            << "N.TXT"
                            << "" << QStringList{"A.TXT", "B.TXT"} << "A.TXT";
  }
  void renameLocal() {
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QStringList, files);
    QFETCH(QString, moved_to);
    // Needed by the "directory part" row, whose target directory must exist beforehand.
    fs::create_directories(f->local / "SUB");
    MakeLocal({"A.TXT", "B.TXT"});
    f->SelectLocal({"A.TXT"});
    // Cleared so that an empty expected message means the command itself reported nothing.
    f->window->SetMessage("");
    ModalAnswers answers({{button, typed, {}}});
    f->btnRenLocal()->click();
    // The prompt is recorded as its title followed by each label and value. The new name starts
    // out as the old one.
    QCOMPARE(answers.seen, std::vector<QString>{"Rename...|Old name:|A.TXT|New name:|A.TXT"});
    QCOMPARE(f->window->MessageText(), message);
    // The content "A.TXT" identifies the file wherever it went, and the next check shows that a
    // refused rename onto B.TXT did not overwrite it.
    QCOMPARE(ReadFile(f->local / moved_to.toStdString()), std::string("A.TXT"));
    QCOMPARE(ReadFile(f->local / "B.TXT"), std::string("B.TXT"));
    if (message.isEmpty() && button == "OK") QCOMPARE(LocalNames(*f->window), files);
  }

  void renameLocalNeedsExactlyOne() {
    MakeLocal({"A.TXT", "B.TXT"});
    // With no answers scripted, Used() staying at zero shows that both refusals come before the
    // prompt opens.
    ModalAnswers answers({});
    f->SelectLocal({});
    f->btnRenLocal()->click();
    QCOMPARE(f->window->MessageText(), QString("Nothing selected!"));
    f->SelectLocal({"A.TXT", "B.TXT"});
    f->btnRenLocal()->click();
    QCOMPARE(f->window->MessageText(), QString("Cannot rename multiple objects!"));
    QCOMPARE(answers.Used(), size_t{0});
  }

  void newLocalDirectory_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("made") << "OK"
                          << "NEWDIR"
                          << "";
    QTest::newRow("exists") << "OK"
                            << "OLD"
                            << "Error creating directory!";
    // X does not exist, and the command makes one level only, so it fails instead of creating the
    // parent.
    QTest::newRow("two levels") << "OK"
                                << "X/Y"
                                << "Error creating directory!";
    QTest::newRow("empty") << "OK"
                           << ""
                           << "Error creating directory!";
    QTest::newRow("cancel") << "Cancel"
                            << "NEWDIR"
                            << "";
  }
  void newLocalDirectory() {
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    fs::create_directories(f->local / "OLD");
    f->window->SetMessage("");
    ModalAnswers answers({{button, typed, {}}});
    f->btnNewLocal()->click();
    QCOMPARE(answers.seen.size(), size_t{1});
    QCOMPARE(answers.seen[0],
             "New directory...|Path:|" + f->LocalDir()->Directory() + "|New directory:|");
    QCOMPARE(f->window->MessageText(), message);
    // The button has to be part of this: the "cancel" row also expects an empty message, yet makes
    // nothing.
    const bool made = button == "OK" && message.isEmpty();
    QCOMPARE(fs::is_directory(f->local / "NEWDIR"), made);
    // The directory list shows the new directory.
    bool listed = false;
    for (int i = 0; i < f->LocalDir()->count(); ++i)
      listed = listed || f->LocalDir()->item(i)->text().contains("NEWDIR");
    QCOMPARE(listed, made);
  }

  void deleteLocalWalk_data() {
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("left");  // files left on disk
    QTest::addColumn<int>("questions");
    // Yes deletes A, No keeps B, and All at the third question deletes C and then D without
    // asking. E was never selected, so B and E are left after 3 questions.
    QTest::newRow("yes no all") << QStringList{"&Yes", "&No", "&All"} << QStringList{"B", "E"} << 3;
    QTest::newRow("all at once") << QStringList{"&All"} << QStringList{"E"} << 1;
    QTest::newRow("no to every one")
        << QStringList{"&No", "&No", "&No", "&No"} << QStringList{"A", "B", "C", "D", "E"} << 4;
    // Cancel ends the walk but undoes nothing: A and B are already gone, C and D stay.
    QTest::newRow("cancel on third")
        << QStringList{"&Yes", "&Yes", "Cancel"} << QStringList{"C", "D", "E"} << 3;
  }
  void deleteLocalWalk() {
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, left);
    QFETCH(int, questions);
    MakeLocal({"A", "B", "C", "D", "E"});
    f->SelectLocal({"A", "B", "C", "D"});
    std::vector<ModalAnswers::Answer> list;
    for (const QString& b : buttons) list.push_back({b, {}, {}});
    ModalAnswers answers(list);
    f->btnDelLocal()->click();
    // A question beyond the scripted ones would count here, so All must really stop the asking.
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(answers.seen.size(), size_t(questions));
    QCOMPARE(answers.seen[0], QString("Confirm|Really delete: A?"));
    QStringList on_disk;
    for (const char* name : {"A", "B", "C", "D", "E"})
      if (fs::exists(f->local / name)) on_disk << name;
    QCOMPARE(on_disk, left);
    // The list follows the disk, also after Cancel.
    QTRY_COMPARE(LocalNames(*f->window), left);
  }

  // One All covers three files of which two are refused; C comes last, so its deletion proves the
  // walk goes on after a refusal.
  void deleteLocalRefusalGoesOn() {
    MakeLocal({"A", "B", "C"});
    f->SelectLocal({"A", "B", "C"});
    // The disk changes after the selection is made, so the command works from rows that no longer
    // match it.
    fs::remove(f->local / "A");
    fs::create_directories(f->local / "A");  // a directory cannot be deleted as a file
    fs::remove(f->local / "B");              // gone since the list was read
    ModalAnswers answers({{"&All", {}, {}}});
    f->btnDelLocal()->click();
    QCOMPARE(f->window->MessageText(), QString("Cannot delete: B"));  // the last refusal stays
    QVERIFY(fs::is_directory(f->local / "A"));
    QVERIFY(!fs::exists(f->local / "C"));
    // The message line holds only the latest text; the earlier refusal is found in the recorded
    // messages.
    QCOMPARE(f->messages->Find("Cannot delete: A") >= 0, true);

    f->SelectLocal({});
    f->btnDelLocal()->click();
    QCOMPARE(f->window->MessageText(), QString("Nothing selected!"));
    QCOMPARE(answers.Used(), size_t{1});
  }

  // Each command looks for a link first and then for an open directory, and refuses before it asks
  // or sends anything.
  void remoteCommandsNeedLinkAndDirectory() {
    struct Case {
      bool connected;
      const char* button;
      const char* message;
    };
    const Case cases[] = {
        {false, "btnNewRemote", "No connection!"},
        {false, "btnDelRemote", "No connection!"},
        {false, "btnRMDirRemote", "No connection!"},
        {true, "btnNewRemote", "Cannot create a new drive!"},
        {true, "btnDelRemote", "Cannot remove a drive!"},
        {true, "btnRMDirRemote", "Cannot remove a drive!"},
    };
    ModalAnswers answers({});
    for (const Case& c : cases) {
      // The cases without a link must stand first in the table: once connected, the link stays up
      // for the rest.
      if (c.connected && !f->window->LinkWorker().Filer().IsConnected()) f->btnConnect()->click();
      // A row is selected so that an empty selection can't be the cause of the refusal.
      f->RemoteFiles()->topLevelItem(2)->setSelected(true);
      // Drops the requests made by connecting, so that whatever Functions() lists afterwards came
      // from the click.
      f->sim->ClearRequests();
      f->Find<QPushButton>(c.button)->click();
      QCOMPARE(f->window->MessageText(), QString(c.message));
      QVERIFY(f->Functions().empty());
    }
    QCOMPARE(answers.Used(), size_t{0});
  }

  void newRemoteDirectory() {
    f->ConnectToRoot();
    fs::create_directories(f->drive / "DATA");
    f->OpenRemote("C:\\DATA\\");
    ModalAnswers answers({{"OK", "NEW", {}}, {"Cancel", "OTHER", {}}});
    f->btnNewRemote()->click();
    QCOMPARE(answers.seen.at(0), QString("New directory...|Path:|C:\\DATA\\|New directory:|"));
    QVERIFY(fs::is_directory(f->drive / "DATA" / "NEW"));
    const auto made = f->Payloads(filer::fnMakeDir);
    QCOMPARE(made.size(), size_t{1});
    // The request carries the full path, joined from the open directory and the typed name.
    QVERIFY(made[0].find("C:\\DATA\\NEW") != std::string::npos);
    const auto rows = f->RemoteRows();
    QVERIFY(std::find(rows.begin(), rows.end(), "NEW") != rows.end());

    // Cancel makes nothing but still reads the directory again.
    f->sim->ClearRequests();
    f->btnNewRemote()->click();
    QCOMPARE(answers.Used(), size_t{2});
    QVERIFY(f->Payloads(filer::fnMakeDir).empty());
    QCOMPARE(f->Payloads(filer::fnFindFirst).size(), size_t{1});
    QCOMPARE(f->window->MessageText(), QString("Read directory"));
    QVERIFY(!fs::exists(f->drive / "DATA" / "OTHER"));
  }

  void deleteRemoteWalk_data() {
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<bool>("finished");
    // A.TXT goes by Yes, B.TXT stays by No, and All takes C.TXT together with the directory D.
    QTest::newRow("yes no all") << QStringList{"&Yes", "&No", "&All"}
                                << QStringList{"B.TXT", "E.TXT"} << true;
    QTest::newRow("no to every one")
        << QStringList{"&No", "&No", "&No", "&No"}
        << QStringList{"A.TXT", "B.TXT", "C.TXT", "D", "E.TXT"} << true;
    QTest::newRow("cancel on third")
        << QStringList{"&Yes", "&Yes", "Cancel"} << QStringList{"C.TXT", "D", "E.TXT"} << false;
  }
  void deleteRemoteWalk() {
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, left);
    QFETCH(bool, finished);
    f->ConnectToRoot();
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "E.TXT"}) WriteFile(f->drive / name, name);
    fs::create_directories(f->drive / "D");  // directories are asked about like files
    f->Refresh();
    // Kept for the cancelled walk, which must leave the list as it was.
    const auto rows_before = f->RemoteRows();
    f->SelectRemote({"A.TXT", "B.TXT", "C.TXT", "D"});
    std::vector<ModalAnswers::Answer> list;
    for (const QString& b : buttons) list.push_back({b, {}, {}});
    ModalAnswers answers(list);
    f->window->SetMessage("");
    f->btnDelRemote()->click();
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(answers.seen.at(0), QString("Confirm|Really delete: A.TXT?"));
    QStringList on_drive;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D", "E.TXT"})
      if (fs::exists(f->drive / name)) on_drive << name;
    QCOMPARE(on_drive, left);
    if (finished) {
      QCOMPARE(f->window->MessageText(), QString("Items deleted"));
      // For "yes no all" two names are left, so the list must have 3 rows.
      QCOMPARE(int(f->RemoteRows().size()), 1 + left.size());  // ".." and what is left
    } else {
      // Cancel came at C.TXT, so the last message is still that of B.TXT. The list is not read
      // again and goes on showing the two deleted files.
      QVERIFY(f->window->MessageText().startsWith("Deleting B.TXT"));
      QCOMPARE(f->RemoteRows(), rows_before);
      // The checks of the two deletes search for their names; the directory is not read.
      for (const std::string& path : f->Searches()) QVERIFY(path.find('*') == std::string::npos);
    }
    // Checked for both endings, since a cancelled walk must give back the normal cursor too.
    QCOMPARE(f->window->cursor().shape(), Qt::ArrowCursor);
  }

  // Unlike the local delete, an empty selection is no error here: the walk has nothing to do,
  // reports its end and reads the directory.
  void deleteRemoteNothingSelected() {
    f->ConnectToRoot();
    WriteFile(f->drive / "A.TXT", "a");
    f->Refresh();
    f->SelectRemote({});
    ModalAnswers answers({});
    f->btnDelRemote()->click();
    QCOMPARE(f->window->MessageText(), QString("Items deleted"));
    QVERIFY(f->Payloads(filer::fnDelete).empty());
    QCOMPARE(f->Payloads(filer::fnFindFirst).size(), size_t{1});
    QCOMPARE(answers.Used(), size_t{0});
  }

  void removeRemoteDirectories() {
    f->ConnectToRoot();
    WriteFile(f->drive / "F.TXT", "f");
    fs::create_directories(f->drive / "D1");
    fs::create_directories(f->drive / "D2");
    f->Refresh();

    // Only files selected: nothing asked, nothing sent but the directory read.
    f->SelectRemote({"F.TXT"});
    {
      // The block ends this script before the next one is made, so only one answers dialogs at a
      // time.
      ModalAnswers none({});
      f->btnRMDirRemote()->click();
      QCOMPARE(none.Used(), size_t{0});
    }
    QCOMPARE(f->window->MessageText(), QString("Items removed"));
    QVERIFY(f->Payloads(filer::fnDelete).empty());

    // A file among directories is passed over without a word.
    f->Refresh();
    f->SelectRemote({"F.TXT", "D1", "D2"});
    ModalAnswers answers({{"&Yes", {}, {}}, {"&No", {}, {}}});
    f->btnRMDirRemote()->click();
    QCOMPARE(answers.seen,
             (std::vector<QString>{"Confirm|Really remove: D1?", "Confirm|Really remove: D2?"}));
    QVERIFY(!fs::exists(f->drive / "D1"));
    QVERIFY(fs::exists(f->drive / "D2"));
    QVERIFY(fs::exists(f->drive / "F.TXT"));
    QVERIFY(f->messages->Find("Removing D1") >= 0);
    QCOMPARE(f->window->MessageText(), QString("Items removed"));
    QCOMPARE(f->window->cursor().shape(), Qt::ArrowCursor);
  }

  // The palmtop's reply does not tell: a directory that is not empty stays, and the
  // listing read afterwards shows it.
  void removingANonEmptyDirectoryIsReported() {
    f->ConnectToRoot();
    rig::Put(f->drive / "FULL" / "IN.TXT", "in");
    fs::create_directories(f->drive / "EMPTY");
    f->Refresh();
    f->SelectRemote({"FULL", "EMPTY"});
    // One All covers both directories, and the failure of FULL must not keep EMPTY from being
    // removed.
    ModalAnswers answers({{"&All", {}, {}}});
    f->btnRMDirRemote()->click();
    QVERIFY(fs::exists(f->drive / "FULL" / "IN.TXT"));
    QVERIFY(!fs::exists(f->drive / "EMPTY"));
    // The failure takes the place of the usual "Items removed".
    QCOMPARE(f->window->MessageText(), QString("Couldn't remove FULL!"));
    QVERIFY(f->Rows().contains("FULL") && !f->Rows().contains("EMPTY"));
  }

  void timeoutInRemoteWalkReachesErrorHandler() {
    f->ConnectToRoot();
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) WriteFile(f->drive / name, name);
    f->Refresh();
    const auto rows_before = f->RemoteRows();
    f->SelectRemote({"A.TXT", "B.TXT", "C.TXT"});
    palmsim::Faults silent;
    silent.silent = true;
    // The second answer carries an action that silences the palmtop while the question for B.TXT
    // is open. A.TXT is therefore deleted normally, and the request for B.TXT gets no reply.
    ModalAnswers answers({{"&Yes", {}, {}}, {"&Yes", {}, [&] { f->sim->SetFaults(silent); }}});
    f->btnDelRemote()->click();
    QCOMPARE(answers.Used(), size_t{2});  // the third is never asked
    QVERIFY(!fs::exists(f->drive / "A.TXT"));
    QVERIFY(fs::exists(f->drive / "B.TXT"));
    QVERIFY(fs::exists(f->drive / "C.TXT"));
    // The time-out shows exactly one error box, though a file of the walk was still to come.
    QCOMPARE(f->boxes.size(), qsizetype{1});
    QVERIFY(f->boxes[0].startsWith("Parlane|"));
    QVERIFY(!f->window->LinkWorker().Filer().IsConnected());
    QCOMPARE(f->window->StatusText(), QString("Disconnected"));
    // With the link gone the directory can't be read again, so the old rows stay, A.TXT among
    // them.
    QCOMPARE(f->RemoteRows(), rows_before);
    QVERIFY(f->window->MessageText().startsWith("Deleting B.TXT"));
    QCOMPARE(f->window->cursor().shape(), Qt::ArrowCursor);
  }
};

// The application object must exist before any widget and outlive the tests. The result of qExec()
// becomes the exit code, zero when no test failed.
int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TstFiles test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_files.moc"
