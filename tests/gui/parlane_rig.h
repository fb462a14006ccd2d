// A fresh Parlane for each test: its own configuration directory (so "Parlane.ini" is
// the test's), its own home directory, the far end in-process on a pseudo-terminal serving
// drive C (a small sample drive, or an empty one the test fills), a local directory beside
// it, COM1 mapped to the far end and COM2..COM4 to paths that do not exist. Message boxes
// are recorded instead of shown; the status panels' texts are recorded as painted; modal
// dialogs can be answered in advance.
#pragma once

#include <utime.h>

#include <QApplication>
#include <QtTest>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "application.h"
#include "copy_controller.h"
#include "far_end_drive.h"
#include "filer/link_timeout.h"
#include "main1.h"
#include "misc1.h"
#include "remote_pane.h"
#include "transfer_log.h"

namespace rig {

namespace fs = std::filesystem;

using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::WriteFile;

inline std::string Slurp(const fs::path& path) { return testsupport::ReadFile(path); }

inline void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Sets a file's modification time to a local date at noon.
inline void SetDate(const fs::path& path, int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  utimbuf times{t, t};
  ::utime(path.c_str(), &times);
}

// The child of window named name (a widget, an action or a part of the window); the test
// ends at once when there is none, so a renamed component is named in the failure.
template <typename T = QWidget>
T* Find(const QObject& window, const char* name) {
  T* found = window.findChild<T*>(name);
  if (!found) qFatal("no %s named %s", T::staticMetaObject.className(), name);
  return found;
}

// Every text a label was painted with, in order: SetStatus and SetMessage repaint at
// once, so a text that a command replaces before it ends is still seen.
class PaintLog : public QObject {
 public:
  explicit PaintLog(QLabel* label) : label_(label) { label_->installEventFilter(this); }
  ~PaintLog() override {
    if (label_) label_->removeEventFilter(this);
  }
  QStringList texts;

  // Index of the first text starting with prefix at or after from; -1 when none.
  int Find(const QString& prefix, int from = 0) const {
    for (int i = from; i < texts.size(); ++i)
      if (texts[i].startsWith(prefix)) return i;
    return -1;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::Paint &&
        (texts.isEmpty() || texts.back() != label_->text()))
      texts << label_->text();
    return false;
  }

 private:
  QPointer<QLabel> label_;
};

// Answers the modal dialogs a command opens, one answer each, in order, from a timer that
// runs inside their event loops. A "Confirm" box gets the button named ("&Yes", "&No",
// "Cancel", "&All"); the two-field prompt gets text typed into NewName and "OK" or
// "Cancel". A dialog with no answer left is cancelled and counted in unexpected.
class ModalAnswers : public QObject {
 public:
  struct Answer {
    QString button;
    QString text;                  // typed into the prompt's NewName
    std::function<void()> before;  // run just before the button is pressed
  };
  explicit ModalAnswers(std::vector<Answer> answers) : answers_(std::move(answers)) {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(5);
  }
  explicit ModalAnswers(std::initializer_list<Answer> answers)
      : ModalAnswers(std::vector<Answer>(answers)) {}

  // What each dialog showed: a box's text; the prompt's caption, labels and both names.
  std::vector<QString> seen;
  int unexpected = 0;
  size_t Used() const { return next_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    const Answer* answer = next_ < answers_.size() ? &answers_[next_] : nullptr;
    if (!answer) ++unexpected;
    ++next_;
    if (answer && answer->before) answer->before();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.push_back(box->windowTitle() + "|" + box->text());
      for (QAbstractButton* button : box->buttons())
        if (answer && button->text() == answer->button) return button->click();
      box->escapeButton() ? box->escapeButton()->click() : box->reject();
      if (answer) ++unexpected;
      return;
    }
    if (auto* prompt = qobject_cast<TMisc2Dlg*>(modal)) {
      seen.push_back(prompt->windowTitle() + "|" + prompt->Label1->text() + "|" +
                     prompt->OldName->text() + "|" + prompt->Label2->text() + "|" +
                     prompt->NewName->text());
      if (answer && answer->button == "OK") {
        prompt->NewName->setText(answer->text);
        return prompt->BitBtn1->click();
      }
      return prompt->BitBtn2->click();
    }
    ++unexpected;
    modal->close();
  }

  std::vector<Answer> answers_;
  size_t next_ = 0;
  QTimer timer_;
};

// Calls fn as soon as the message panel is painted with a text starting with prefix:
// inside a copy that is while the link's thread is at the progress that text tells of
// (SetMessage paints at once), so no event-loop timing decides where fn lands.
class OnMessage : public QObject {
 public:
  OnMessage(TParlane& w, QString prefix, std::function<void()> fn)
      : label_(Find<QLabel>(w, "StatusPanel1")), prefix_(std::move(prefix)), fn_(std::move(fn)) {
    label_->installEventFilter(this);
  }
  ~OnMessage() override {
    if (label_) label_->removeEventFilter(this);
  }
  bool done = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!done && watched == label_ && event->type() == QEvent::Paint &&
        label_->text().startsWith(prefix_)) {
      done = true;
      fn_();
    }
    return false;
  }

 private:
  QPointer<QLabel> label_;
  QString prefix_;
  std::function<void()> fn_;
};

// Counts the timer events the event loop delivers: a count above none during a command
// shows that the command handled window messages while it ran.
class EventTicks : public QObject {
 public:
  EventTicks() {
    connect(&timer_, &QTimer::timeout, this, [this] { ++count; });
    timer_.start(0);
  }
  int count = 0;

 private:
  QTimer timer_;
};

class Rig : public testsupport::FarEndDrive {
 public:
  // What drive C holds when the test starts.
  enum class Drive { Sample, Empty };

  explicit Rig(const char* name, Drive contents = Drive::Sample) {
    // A second per byte: short enough that a silent far end fails within a few seconds,
    // long enough that a far-end thread starved for a moment on a busy machine is not
    // taken for a silent one.
    filer::SetByteTimeout(std::chrono::milliseconds(1000));
    MakeFolders(std::string("parlane-rig-") + name);
    config = root / "config";
    home = root / "home";
    fs::create_directories(config);
    fs::create_directories(home);
    qputenv("XDG_CONFIG_HOME", config.c_str());
    qputenv("HOME", home.c_str());
    missing = (root / "no-such-device").string();
    TParlane::PortDeviceDefaults = {link, missing + "2", missing + "3", missing + "4"};
    // No test looks at the machine's own serial devices.
    TParlane::DeviceRoot = (root / "dev").string();
    if (contents == Drive::Sample) MakeDrive();
    TApplication::MessageBoxHook = [this](const QString& caption, const QString& text,
                                          QMessageBox::Icon) {
      boxes << caption + "|" + text;
      if (on_box) on_box();
    };
  }

  ~Rig() {
    status.reset();
    messages.reset();
    window.reset();
    TApplication::MessageBoxHook = nullptr;
    TApplication::QuitHook = nullptr;
    StopFarEndDrive();
    filer::SetByteTimeout(filer::kDefaultByteTimeout);
  }

  // C:\ holds README.TXT (read-only), REPORT.TXT (31.12.2007), DATA\ with MEMOS\ and
  // TODO.TXT inside, and GAMES\.
  void MakeDrive() {
    Put(drive / "README.TXT", "read me\r\n");
    fs::permissions(drive / "README.TXT",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Put(drive / "REPORT.TXT", std::string(1234, 'r'));
    SetDate(drive / "REPORT.TXT", 2007, 12, 31);
    Put(drive / "DATA" / "MEMOS" / "TODO.TXT", "todo\r\n");
    Put(drive / "DATA" / "PLAN.TXT", "plan\r\n");
    fs::create_directories(drive / "GAMES");
  }

  void StartFarEnd(palmsim::Faults faults = {}) {
    palmsim::Options options;
    options.faults = faults;
    RestartFarEnd(options);
  }

  void WriteIni(const std::string& text) { Put(config / "Parlane.ini", text); }
  fs::path IniPath() const { return config / "Parlane.ini"; }

  // Creates the window (FormCreate runs); shows it when asked (FormShow runs).
  TParlane& Open(bool show = true) {
    window = std::make_unique<TParlane>();
    status = std::make_unique<PaintLog>(Find<QLabel>("StatusPanel0"));
    messages = std::make_unique<PaintLog>(Find<QLabel>("StatusPanel1"));
    if (show) Show();
    return *window;
  }
  void Show() {
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  }
  // Starts the far end, then opens and shows a window that saves nothing on exit, its
  // local pane on the local directory.
  TParlane& OpenOnLocal() {
    StartFarEnd();
    Open();
    window->Settings().SaveOnExit = false;
    [this] { QVERIFY(LocalDir()->SetDirectory(QString::fromStdString(local.string()))); }();
    return *window;
  }
  // The window again, over a far end paced as a cable at baud bit/s, connected and at the
  // root of C: a test that acts while the link is inside a file or a directory has the
  // time for it whatever the machine's load.
  void OpenPacedAtRoot(uint32_t baud) {
    Close();
    palmsim::Options paced;
    paced.baud = baud;
    RestartFarEnd(paced);
    Open();
    window->Settings().SaveOnExit = false;
    [this] { QVERIFY(LocalDir()->SetDirectory(QString::fromStdString(local.string()))); }();
    ConnectToRoot();
  }
  // Runs FormDestroy.
  void Close() {
    status.reset();
    messages.reset();
    window.reset();
  }

  // Function codes the far end received since the last ClearRequests.
  std::vector<int> Functions() const {
    std::vector<int> codes;
    if (sim)
      for (const auto& r : sim->Requests()) codes.push_back(r.function);
    return codes;
  }
  // Payloads of the requests with this function code, as text.
  std::vector<std::string> Payloads(int function) const {
    std::vector<std::string> out;
    for (const auto& r : sim->Requests())
      if (r.function == function) out.emplace_back(r.payload.begin(), r.payload.end());
    return out;
  }

  // The paths of the directory searches the far end was asked for: each find-first
  // carries a 16-bit length and the path.
  std::vector<std::string> Searches() const {
    std::vector<std::string> out;
    for (const std::string& p : Payloads(filer::fnFindFirst)) {
      const size_t n =
          p.size() < 2 ? 0 : static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8;
      out.push_back(p.substr(2, n));
    }
    return out;
  }

  // The window's components by their object names.
  template <typename T = QWidget>
  T* Find(const char* name) const {
    return rig::Find<T>(*window, name);
  }
  QTreeWidget* RemoteFiles() const { return Find<QTreeWidget>("RemoteFiles"); }
  QPushButton* AbortButton() const { return Find<QPushButton>("AbortButton"); }
  QAction* About1() const { return Find<QAction>("About1"); }
  QAction* ChangeDirectory1() const { return Find<QAction>("ChangeDirectory1"); }
  QMenu* Communications1() const { return Find<QMenu>("Communications1"); }
  QAction* Connect1() const { return Find<QAction>("Connect1"); }
  QAction* CopyDirectorytoPalmtop2() const { return Find<QAction>("CopyDirectorytoPalmtop2"); }
  QMenu* File1() const { return Find<QMenu>("File1"); }
  QAction* Delete1() const { return Find<QAction>("Delete1"); }
  QAction* Details1() const { return Find<QAction>("Details1"); }
  QAction* Hangup1() const { return Find<QAction>("Hangup1"); }
  QAction* HelpContents1() const { return Find<QAction>("HelpContents1"); }
  TDirectoryListBox* LocalDir() const { return Find<TDirectoryListBox>("LocalDir"); }
  TDriveComboBox* LocalDrives() const { return Find<TDriveComboBox>("LocalDrives"); }
  TFileListBox* LocalFiles() const { return Find<TFileListBox>("LocalFiles"); }
  QAction* Parameters1() const { return Find<QAction>("Parameters1"); }
  QProgressBar* ProgressBar() const { return Find<QProgressBar>("ProgressBar"); }
  QAction* SaveSettings1() const { return Find<QAction>("SaveSettings1"); }
  QAction* SmallIcons1() const { return Find<QAction>("SmallIcons1"); }
  QWidget* Splitter1() const { return Find<QWidget>("Splitter1"); }
  QStatusBar* Status() const { return Find<QStatusBar>("Status"); }
  QLabel* StatusPanel0() const { return Find<QLabel>("StatusPanel0"); }
  QLabel* StatusPanel1() const { return Find<QLabel>("StatusPanel1"); }
  QAction* Synchronise1() const { return Find<QAction>("Synchronise1"); }
  QTimer* Timer1() const { return Find<QTimer>("Timer1"); }
  QAction* TransferLog1() const { return Find<QAction>("TransferLog1"); }
  TTransferLog* TransferLogPanel() const { return Find<TTransferLog>("TransferLog"); }
  QPushButton* btn2Local() const { return Find<QPushButton>("btn2Local"); }
  QPushButton* btn2Remote() const { return Find<QPushButton>("btn2Remote"); }
  QToolButton* btnConnect() const { return Find<QToolButton>("btnConnect"); }
  QPushButton* btnDelLocal() const { return Find<QPushButton>("btnDelLocal"); }
  QPushButton* btnDelRemote() const { return Find<QPushButton>("btnDelRemote"); }
  QToolButton* btnExit() const { return Find<QToolButton>("btnExit"); }
  QToolButton* btnHangup() const { return Find<QToolButton>("btnHangup"); }
  QPushButton* btnNewLocal() const { return Find<QPushButton>("btnNewLocal"); }
  QPushButton* btnNewRemote() const { return Find<QPushButton>("btnNewRemote"); }
  QToolButton* btnProperties() const { return Find<QToolButton>("btnProperties"); }
  QPushButton* btnRMDirRemote() const { return Find<QPushButton>("btnRMDirRemote"); }
  QPushButton* btnRenLocal() const { return Find<QPushButton>("btnRenLocal"); }
  QToolButton* btnSync() const { return Find<QToolButton>("btnSync"); }
  TRemotePane& Remote() const { return *Find<TRemotePane>("RemotePane"); }
  TLocalPane& Local() const { return *Find<TLocalPane>("LocalPane"); }
  TCopyController& Copy() const { return *Find<TCopyController>("CopyController"); }
  // The palmtop directory the remote pane shows; empty on the drive list.
  std::string RemotePath() const { return Remote().Path(); }

  // Connects through the tool button, then forgets the requests so far.
  void Connect() {
    Find<QToolButton>("btnConnect")->click();
    QCOMPARE(window->StatusText(), QString("Connected"));
    sim->ClearRequests();
  }

  // Connects and opens the root of drive C.
  void ConnectToRoot() {
    Find<QToolButton>("btnConnect")->click();
    QCOMPARE(window->StatusText(), QString("Connected"));
    OpenRemote("C:\\");
  }

  // Shows the remote directory path as a double-click would, then forgets the requests.
  void OpenRemote(const std::string& path) {
    QVERIFY(Remote().OpenDirectory(path));
    sim->ClearRequests();
  }

  // Reads both panes again, as the user would before choosing rows.
  void Refresh() {
    OpenRemote(RemotePath());
    LocalFiles()->Update();
  }

  // Selects the remote rows with these names, as the palmtop's bytes (the pane must allow
  // as many).
  void SelectRemote(const std::set<std::string>& names) {
    RemoteFiles()->clearSelection();
    for (int row = 0; row < Remote().RowCount(); ++row)
      if (names.count(Remote().RowCaption(row)))
        RemoteFiles()->topLevelItem(row)->setSelected(true);
  }
  void Select(const QStringList& captions) {
    std::set<std::string> names;
    for (const QString& caption : captions) names.insert(caption.toStdString());
    SelectRemote(names);
  }

  void SelectLocal(const std::set<QString>& names) {
    LocalFiles()->clearSelection();
    for (int i = 0; i < LocalFiles()->Count(); ++i)
      if (names.count(LocalFiles()->Text(i))) LocalFiles()->topLevelItem(i)->setSelected(true);
  }
  // Selects one row and double-clicks it as the user does.
  void Choose(const QString& caption) {
    Select({caption});
    QTreeWidgetItem* item = RemoteFiles()->selectedItems().value(0);
    QVERIFY2(item, qPrintable("no row " + caption));
    const QRect rect = RemoteFiles()->visualItemRect(item);
    // The view only takes a double-click on the row that was pressed first.
    QTest::mouseClick(RemoteFiles()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(RemoteFiles()->viewport(), Qt::LeftButton, {}, rect.center());
  }
  std::vector<std::string> RemoteRows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < Remote().RowCount(); ++row) rows.push_back(Remote().RowCaption(row));
    return rows;
  }
  QStringList Rows() const {
    QStringList rows;
    for (const std::string& row : RemoteRows()) rows << QString::fromStdString(row);
    return rows;
  }

  fs::path config, home;
  std::string missing;
  std::unique_ptr<TParlane> window;
  std::unique_ptr<PaintLog> status;
  std::unique_ptr<PaintLog> messages;
  QStringList boxes;             // caption|text of every box shown
  std::function<void()> on_box;  // runs while a box is "shown"
};

}  // namespace rig

// A Qt Test main on the program's own application object, so that the error handling of
// the real program is in force.
#define PARLANE_TEST_MAIN(TestClass)        \
  int main(int argc, char** argv) {         \
    TApplication app(argc, argv);           \
    TestClass test;                         \
    return QTest::qExec(&test, argc, argv); \
  }
