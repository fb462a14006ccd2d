// A fresh Parlane for each test: its own configuration directory (so "Parlane.ini" is
// the test's), its own home directory, the far end in-process on a pseudo-terminal serving
// a small drive C, COM1 mapped to it and COM2..COM4 to paths that do not exist. Message
// boxes are recorded instead of shown; the status panels' texts are recorded as painted.
#pragma once

#include <utime.h>

#include <QtTest>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "filer/link_timeout.h"
#include "main1.h"
#include "far_end_drive.h"

namespace rig {

namespace fs = std::filesystem;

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

// Every text a label was painted with, in order: SetStatus and SetMessage repaint at
// once, so a text that a command replaces before it ends is still seen.
class PaintLog : public QObject {
 public:
  explicit PaintLog(QLabel* label) : label_(label) { label_->installEventFilter(this); }
  ~PaintLog() override {
    if (label_) label_->removeEventFilter(this);
  }
  QStringList texts;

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

class Rig : public testsupport::FarEndDrive {
 public:
  explicit Rig(const char* name) {
    filer::SetByteTimeout(std::chrono::milliseconds(200));
    MakeFolders(std::string("parlane-rig-") + name);
    config = root / "config";
    home = root / "home";
    fs::create_directories(config);
    fs::create_directories(home);
    qputenv("XDG_CONFIG_HOME", config.c_str());
    qputenv("HOME", home.c_str());
    missing = (root / "no-such-device").string();
    TParlane::PortDeviceDefaults = {link, missing + "2", missing + "3", missing + "4"};
    filer::DebugMode = false;
    filer::DebugFileName = filer::DefaultDebugFileName();
    MakeDrive();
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
    StopFarEndDrive();
    filer::SetByteTimeout(filer::kDefaultByteTimeout);
    if (filer::DebugFile.IsOpen()) filer::DebugFile.Close();
    filer::DebugMode = false;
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
    status = std::make_unique<PaintLog>(window->StatusPanel0);
    messages = std::make_unique<PaintLog>(window->StatusPanel1);
    if (show) Show();
    return *window;
  }
  void Show() {
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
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

  // Connects through the tool button, then forgets the requests so far.
  void Connect() {
    window->btnConnect->click();
    QVERIFY(window->Filer->Connected);
    sim->ClearRequests();
  }

  // Selects the rows with these captions (the pane must allow as many).
  void Select(const QStringList& captions) {
    window->RemoteFiles->clearSelection();
    for (int row = 0; row < window->RowCount(); ++row)
      if (captions.contains(QString::fromStdString(window->RowCaption(row))))
        window->RemoteFiles->topLevelItem(row)->setSelected(true);
  }
  // Selects one row and double-clicks it as the user does.
  void Choose(const QString& caption) {
    Select({caption});
    QTreeWidgetItem* item = window->RemoteFiles->selectedItems().value(0);
    QVERIFY2(item, qPrintable("no row " + caption));
    const QRect rect = window->RemoteFiles->visualItemRect(item);
    // The view only takes a double-click on the row that was pressed first.
    QTest::mouseClick(window->RemoteFiles->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(window->RemoteFiles->viewport(), Qt::LeftButton, {}, rect.center());
  }
  QStringList Rows() const {
    QStringList rows;
    for (int row = 0; row < window->RowCount(); ++row)
      rows << QString::fromStdString(window->RowCaption(row));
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
