// The window on a desktop of today: keys of both panes, sorting either pane by a column, the local
// pane following the file system, and the transfer log.
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

#include "parlane_rig.h"
#include "transfer_log.h"

using rig::ModalAnswers;
using rig::ReadFile;
using rig::Rig;
using rig::WriteFile;
namespace fs = std::filesystem;

class DesktopTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<Rig> f;

  TParlane& Active() {
    TParlane& w = *f->window;
    w.activateWindow();
    [&] { QVERIFY(QTest::qWaitForWindowActive(&w)); }();
    return w;
  }
  QStringList LocalNames() const {
    QStringList names;
    for (int i = 0; i < f->LocalFiles()->Count(); ++i) names << f->LocalFiles()->Text(i);
    return names;
  }
  static void ClickHeader(QHeaderView* header, int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, 5));
  }
  QStringList LocalDirRows() const {
    QStringList rows;
    for (int i = 0; i < f->LocalDir()->count(); ++i) rows << f->LocalDir()->item(i)->text();
    return rows;
  }

 private slots:
  void init() {
    f = std::make_unique<Rig>(QTest::currentTestFunction());
    f->OpenOnLocal();
  }
  void cleanup() { f.reset(); }

  void enterOpensAndBackspaceGoesUp() {
    f->ConnectToRoot();
    Active();
    f->RemoteFiles()->setFocus();
    f->Select({"DATA"});
    QTest::keyClick(f->RemoteFiles(), Qt::Key_Return);
    QCOMPARE(f->RemotePath(), std::string("C:\\DATA\\"));
    QTest::keyClick(f->RemoteFiles(), Qt::Key_Backspace);
    QCOMPARE(f->RemotePath(), std::string("C:\\"));
    QTest::keyClick(f->RemoteFiles(), Qt::Key_Backspace);
    QVERIFY(f->Remote().AtDriveList());
    f->LocalFiles()->setFocus();
    QTest::keyClick(f->LocalFiles(), Qt::Key_Backspace);
    QCOMPARE(f->LocalDir()->Directory(), QString::fromStdString(f->root.string()));
  }

  // F5 copies to the other side, F7 makes a directory and Delete or F8 deletes, each on
  // the pane that has the focus, through the same commands (and questions) as the buttons.
  void functionKeysActOnTheFocusedPane() {
    f->ConnectToRoot();
    Active();
    WriteFile(f->local / "UP.TXT", "up");
    f->LocalFiles()->Update();
    f->RemoteFiles()->setFocus();
    f->Select({"REPORT.TXT"});
    QTest::keyClick(f->RemoteFiles(), Qt::Key_F5);
    QCOMPARE(ReadFile(f->local / "REPORT.TXT"), std::string(1234, 'r'));
    f->LocalFiles()->setFocus();
    f->SelectLocal({"UP.TXT"});
    QTest::keyClick(f->LocalFiles(), Qt::Key_F5);
    QCOMPARE(ReadFile(f->drive / "UP.TXT"), std::string("up"));

    ModalAnswers answers(
        {{"OK", "NEWDIR", {}}, {"&Yes", {}, {}}, {"OK", "newlocal", {}}, {"&Yes", {}, {}}});
    // A dialog takes the focus away; each key goes to the pane given it again.
    auto press = [&](QWidget* pane, Qt::Key key) {
      Active();
      pane->setFocus();
      QTest::keyClick(pane, key);
    };
    press(f->RemoteFiles(), Qt::Key_F7);
    QVERIFY(fs::is_directory(f->drive / "NEWDIR"));
    f->Select({"UP.TXT"});
    press(f->RemoteFiles(), Qt::Key_Delete);
    QVERIFY(!fs::exists(f->drive / "UP.TXT"));
    press(f->LocalFiles(), Qt::Key_F7);
    QVERIFY(fs::is_directory(f->local / "newlocal"));
    f->SelectLocal({"UP.TXT"});
    press(f->LocalFiles(), Qt::Key_F8);
    QVERIFY(!fs::exists(f->local / "UP.TXT"));
    QCOMPARE(answers.Used(), size_t{4});
    QCOMPARE(answers.unexpected, 0);
  }

  // The keyboard alone, one key after the other and no mouse: Tab to the remote list,
  // arrows and Enter on a drive and a directory, F5 on the current row, Backspace up, F8 on
  // the side that has the focus. After each read, copy, question and delete the focus is
  // back on the pane that had it, with a visible current row; F2 there says what it can't.
  void keyboardOnlyWalk() {
    f->Connect();
    TParlane& w = Active();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->LocalDir()));
    auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    auto focused = [] {
      return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    auto current = [](QTreeWidget* list) {
      return list->currentItem() ? list->currentItem()->text(0) : QString();
    };
    // Down until the current row is name (a list never this long in the sample).
    auto down_to = [&](QTreeWidget* list, const QString& name) {
      for (int i = 0; i < 12 && current(list) != name; ++i) key(Qt::Key_Down);
      QCOMPARE(current(list), name);
    };
    ModalAnswers answers({{"&Yes", {}, {}}, {"&Yes", {}, {}}});

    key(Qt::Key_Tab);  // the drive box
    key(Qt::Key_Tab);  // the local files
    QTRY_COMPARE(focused(), QString("LocalFiles"));
    key(Qt::Key_Tab);
    QTRY_COMPARE(focused(), QString("RemoteFiles"));
    down_to(f->RemoteFiles(), "Drive C:");
    key(Qt::Key_Return);
    QCOMPARE(f->RemotePath(), std::string("C:\\"));
    QTRY_COMPARE(focused(), QString("RemoteFiles"));
    down_to(f->RemoteFiles(), "DATA");
    key(Qt::Key_Return);
    QCOMPARE(f->RemotePath(), std::string("C:\\DATA\\"));
    QTRY_COMPARE(focused(), QString("RemoteFiles"));
    QVERIFY(f->RemoteFiles()->currentItem());
    down_to(f->RemoteFiles(), "PLAN.TXT");
    key(Qt::Key_F5);
    QCOMPARE(ReadFile(f->local / "PLAN.TXT"), std::string("plan\r\n"));
    QTRY_COMPARE(focused(), QString("RemoteFiles"));
    key(Qt::Key_Backspace);
    QCOMPARE(f->RemotePath(), std::string("C:\\"));
    // Back up, the directory just left is the current row.
    QCOMPARE(current(f->RemoteFiles()), QString("DATA"));
    down_to(f->RemoteFiles(), "REPORT.TXT");
    key(Qt::Key_F8);
    QVERIFY(!fs::exists(f->drive / "REPORT.TXT"));
    QTRY_COMPARE(focused(), QString("RemoteFiles"));
    QVERIFY(f->RemoteFiles()->currentItem());
    key(Qt::Key_F2);
    QCOMPARE(w.MessageText(), QString("The palmtop has no rename!"));
    key(Qt::Key_Tab);
    QTRY_COMPARE(focused(), QString("LocalFiles"));
    down_to(f->LocalFiles(), "PLAN.TXT");
    key(Qt::Key_F8);
    QVERIFY(!fs::exists(f->local / "PLAN.TXT"));
    QTRY_COMPARE(focused(), QString("LocalFiles"));
    QCOMPARE(answers.seen, (std::vector<QString>{"Confirm|Really delete: REPORT.TXT?",
                                                 "Confirm|Really delete: PLAN.TXT?"}));
  }

  // A header click sorts by that column with directories first; a second click reverses;
  // until then the palmtop's order stands.
  void headerClickSortsTheRemotePane() {
    f->ConnectToRoot();
    WriteFile(f->drive / "A.BIN", std::string(5000, 'a'));
    f->Refresh();
    auto click = [&](int column) { ClickHeader(f->RemoteFiles()->header(), column); };
    auto files = [&] { return f->Rows().mid(3); };
    click(1);
    QCOMPARE(f->Rows().first(), QString(".."));
    QCOMPARE(QSet<QString>({f->Rows()[1], f->Rows()[2]}), QSet<QString>({"DATA", "GAMES"}));
    QCOMPARE(files(), QStringList({"README.TXT", "REPORT.TXT", "A.BIN"}));
    click(1);
    QCOMPARE(files(), QStringList({"A.BIN", "REPORT.TXT", "README.TXT"}));
    QCOMPARE(f->Rows().first(), QString(".."));
    click(0);
    QCOMPARE(f->Rows(), QStringList({"..", "DATA", "GAMES", "A.BIN", "README.TXT", "REPORT.TXT"}));
    click(0);
    QCOMPARE(f->Rows(), QStringList({"..", "GAMES", "DATA", "REPORT.TXT", "README.TXT", "A.BIN"}));
  }

  // The local list sorts by a header click as the remote one does: sizes as numbers,
  // dates, names; a second click reverses; the selection stays, and the order holds when
  // another program adds a file.
  void headerClickSortsTheLocalPane() {
    const std::tuple<const char*, size_t, int> files[] = {
        {"b.txt", 9, 2003}, {"A.TXT", 100, 2001}, {"c.txt", 10, 2002}};
    for (const auto& [name, size, year] : files) {
      WriteFile(f->local / name, std::string(size, 'x'));
      rig::SetDate(f->local / name, year, 6, 1);
    }
    f->LocalFiles()->Update();
    QCOMPARE(LocalNames(), QStringList({"A.TXT", "b.txt", "c.txt"}));
    f->SelectLocal({"c.txt"});
    const std::pair<int, QStringList> clicks[] = {
        {TFileListBox::colSize, {"b.txt", "c.txt", "A.TXT"}},
        {TFileListBox::colSize, {"A.TXT", "c.txt", "b.txt"}},
        {TFileListBox::colDate, {"A.TXT", "c.txt", "b.txt"}},
        {TFileListBox::colDate, {"b.txt", "c.txt", "A.TXT"}},
        {TFileListBox::colName, {"A.TXT", "b.txt", "c.txt"}},
        {TFileListBox::colName, {"c.txt", "b.txt", "A.TXT"}},
        {TFileListBox::colSize, {"b.txt", "c.txt", "A.TXT"}},
    };
    for (const auto& [column, order] : clicks) {
      ClickHeader(f->LocalFiles()->header(), column);
      QCOMPARE(LocalNames(), order);
      QCOMPARE(f->LocalFiles()->SelCount(), 1);
      QVERIFY(f->LocalFiles()->Selected(static_cast<int>(order.indexOf("c.txt"))));
    }
    WriteFile(f->local / "d.txt", std::string(50, 'd'));
    QTRY_COMPARE(LocalNames(), QStringList({"b.txt", "c.txt", "d.txt", "A.TXT"}));
  }

  // Files and directories another program makes or removes appear and go by themselves.
  void localPaneFollowsTheFileSystem() {
    WriteFile(f->local / "KEEP.TXT", "k");
    f->LocalFiles()->Update();
    f->SelectLocal({"KEEP.TXT"});
    WriteFile(f->local / "LATER.TXT", "written by another program");
    QTRY_VERIFY(LocalNames().contains("LATER.TXT"));
    QVERIFY(f->LocalFiles()->Selected(static_cast<int>(LocalNames().indexOf("KEEP.TXT"))));
    fs::create_directories(f->local / "SUBDIR");
    QTRY_VERIFY(LocalDirRows().contains("SUBDIR"));
    fs::remove(f->local / "LATER.TXT");
    QTRY_VERIFY(!LocalNames().contains("LATER.TXT"));
  }

  // Each file copied or failed is one line: direction, name, size, time, rate, result.
  void transferLogListsEachFile() {
    f->ConnectToRoot();
    TParlane& w = *f->window;
    QVERIFY(f->TransferLogPanel()->isHidden());
    WriteFile(f->local / "A.BIN", rig::RandomBytes(3000, 4));
    WriteFile(f->local / "B.BIN", "b");
    f->Refresh();
    f->SelectLocal({"A.BIN", "B.BIN"});
    fs::remove(f->local / "B.BIN");
    f->btn2Remote()->click();
    QVERIFY(w.MessageText().startsWith("Errors during transfer!"));
    // The failure opens the log.
    QVERIFY(f->TransferLogPanel()->isVisible());
    f->Refresh();
    f->SelectRemote({"REPORT.TXT"});
    f->btn2Local()->click();
    const QStringList lines = f->TransferLogPanel()->Lines();
    QCOMPARE(lines.size(), qsizetype{3});
    auto cells = [&](int i) { return lines[i].split('\t'); };
    // B.BIN is refused at once; A.BIN ends once a listing of the palmtop has checked it.
    QCOMPARE(cells(0)[2], QString("B.BIN"));
    QCOMPARE(cells(0)[6], QString("failed: it is not a regular file that can be opened"));
    QCOMPARE(cells(1).mid(1, 3), QStringList({"to palmtop", "A.BIN", "3000 bytes"}));
    QVERIFY(cells(1)[5].endsWith("B/s"));
    QCOMPARE(cells(1)[6], QString("copied"));
    QCOMPARE(cells(2).mid(1, 3), QStringList({"to this computer", "REPORT.TXT", "1234 bytes"}));
    QCOMPARE(cells(2)[6], QString("copied"));
    // Saved as the same lines.
    const fs::path saved = f->root / "log.txt";
    QVERIFY(f->TransferLogPanel()->SaveTo(QString::fromStdString(saved.string())));
    QCOMPARE(QString::fromStdString(ReadFile(saved)), lines.join('\n') + '\n');
    // View > Transfer Log hides and shows it.
    f->TransferLog1()->trigger();
    QVERIFY(f->TransferLogPanel()->isHidden());
    // The next start shows the same entries; of a longer file only the last 1000 stay.
    f->Close();
    f->Open();
    QCOMPARE(f->TransferLogPanel()->Lines(), lines);
    const fs::path kept = f->config / "Parlane-transfers.log";
    std::string many;
    for (int i = 0; i < 1005; ++i) many += lines[0].toStdString() + std::to_string(i) + "\n";
    WriteFile(kept, many);
    f->Close();
    f->Open();
    const QStringList reread = f->TransferLogPanel()->Lines();
    QCOMPARE(reread.size(), qsizetype{1000});
    QVERIFY(reread.front().endsWith("5") && reread.back().endsWith("1004"));
    const std::string file = ReadFile(kept);
    QCOMPARE(std::count(file.begin(), file.end(), '\n'), 1000);
  }

  // A drop on either pane runs the copy of the buttons: remote rows onto the local pane,
  // a file from the desktop's file manager onto the remote pane; other data is refused.
  void dropsOnEachPaneRunTheCopy() {
    f->ConnectToRoot();
    TParlane& w = *f->window;
    auto offer = [](QWidget* target, const QMimeData* mime) {
      QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, {});
      enter.ignore();
      QCoreApplication::sendEvent(target, &enter);
      if (!enter.isAccepted()) return false;
      QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, {});
      drop.ignore();
      QCoreApplication::sendEvent(target, &drop);
      return drop.isAccepted();
    };
    WriteFile(f->root / "DESKTOP.TXT", "from the desktop");
    QMimeData desktop;
    desktop.setUrls(
        {QUrl::fromLocalFile(QString::fromStdString((f->root / "DESKTOP.TXT").string()))});
    QVERIFY(offer(f->RemoteFiles()->viewport(), &desktop));
    QTRY_VERIFY(f->Rows().contains("DESKTOP.TXT"));
    QCOMPARE(ReadFile(f->drive / "DESKTOP.TXT"), std::string("from the desktop"));
    QVERIFY(w.MessageText().startsWith("Items copied"));

    f->SelectRemote({"REPORT.TXT"});
    QMimeData rows;
    rows.setData("application/x-parlane-remote-rows", "REPORT.TXT\n");
    QVERIFY(offer(f->LocalFiles()->viewport(), &rows));
    QTRY_COMPARE(ReadFile(f->local / "REPORT.TXT"), std::string(1234, 'r'));

    QMimeData text;
    text.setText("hello");
    QVERIFY(!offer(f->RemoteFiles()->viewport(), &text));
    QVERIFY(!offer(f->LocalFiles()->viewport(), &desktop));
  }

  // A local delete moves the file to the trash, or removes it for good when the
  // properties say so; the message tells which.
  void localDeleteUsesTheTrash() {
    TParlane& w = *f->window;
    WriteFile(f->local / "OLD.TXT", "old");
    WriteFile(f->local / "GONE.TXT", "gone");
    f->LocalFiles()->Update();
    f->SelectLocal({"OLD.TXT"});
    {
      ModalAnswers yes({{"&Yes", {}, {}}});
      f->btnDelLocal()->click();
      QCOMPARE(yes.Used(), size_t{1});
    }
    QVERIFY(!fs::exists(f->local / "OLD.TXT"));
    QCOMPARE(w.MessageText(), QString("Moved to the trash: OLD.TXT"));
    QCOMPARE(ReadFile(f->home / ".local/share/Trash/files/OLD.TXT"), std::string("old"));
    QCOMPARE(std::distance(fs::directory_iterator(f->local), {}), 1);  // GONE.TXT alone
    f->Find<TLocalPane>("LocalPane")->SetDeleteForGood(true);
    f->SelectLocal({"GONE.TXT"});
    {
      ModalAnswers yes({{"&Yes", {}, {}}});
      f->btnDelLocal()->click();
    }
    QVERIFY(!fs::exists(f->local / "GONE.TXT"));
    QVERIFY(!fs::exists(f->home / ".local/share/Trash/files/GONE.TXT"));
    QCOMPARE(w.MessageText(), QString("Deleted for good: GONE.TXT"));
  }

  // Last: the quit request it posts ends every event loop after it.
  void ctrlQQuitsAsExit() {
    TParlane& w = Active();
    QEventLoop loop;
    QTimer::singleShot(0, &w, [&w] { QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier); });
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(7); });
    QCOMPARE(loop.exec(), 0);
  }
};

PARLANE_TEST_MAIN(DesktopTest)

#include "tst_desktop.moc"
