// The main window on the far end: a temporary directory served as drive C over a
// pseudo-terminal, a temporary local directory in the local pane, and helpers that select
// rows, answer modal dialogs in advance and record what the window showed.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "application.h"
#include "filer/link_timeout.h"
#include "main1.h"
#include "misc1.h"
#include "far_end_drive.h"

namespace guitest {

namespace fs = std::filesystem;

using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Records every text the message panel was painted with, in order (each SetMessage
// repaints at once, so each message is caught even when the next replaces it at once).
class MessageLog : public QObject {
 public:
  explicit MessageLog(QLabel* panel) : panel_(panel) { panel_->installEventFilter(this); }
  ~MessageLog() override {
    if (panel_) panel_->removeEventFilter(this);
  }
  std::vector<QString> texts;

  // Index of the first message starting with prefix at or after from; -1 when none.
  int Find(const QString& prefix, int from = 0) const {
    for (int i = from; i < static_cast<int>(texts.size()); ++i)
      if (texts[i].startsWith(prefix)) return i;
    return -1;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == panel_ && event->type() == QEvent::Paint &&
        (texts.empty() || texts.back() != panel_->text()))
      texts.push_back(panel_->text());
    return false;
  }

 private:
  QPointer<QLabel> panel_;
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

// Calls fn from the event loop as soon as the message panel shows a text starting with
// prefix: inside a copy that is the abort poll between two blocks.
class OnMessage : public QObject {
 public:
  OnMessage(TParlane& w, QString prefix, std::function<void()> fn)
      : w_(w), prefix_(std::move(prefix)), fn_(std::move(fn)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (!done && w_.MessageText().startsWith(prefix_)) {
        done = true;
        timer_.stop();
        fn_();
      }
    });
    timer_.start(0);
  }
  bool done = false;

 private:
  TParlane& w_;
  QString prefix_;
  std::function<void()> fn_;
  QTimer timer_;
};

// One window connected to the far end. Start and Stop run around each test function.
class WindowOnFarEnd : public testsupport::FarEndDrive {
 public:
  void Start(const char* test_name) {
    filer::SetByteTimeout(std::chrono::milliseconds(200));
    StartFarEndDrive(std::string("parlane-gui-") + test_name);
    fs::create_directories(root / "config");
    // The window's settings file goes here, never into the user's own configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QString::fromStdString((root / "config").string())));
    TParlane::PortDeviceDefaults = {link, (root / "none1").string(), (root / "none2").string(),
                                    (root / "none3").string()};

    boxes.clear();
    TApplication::MessageBoxHook = [this](const QString& caption, const QString& text,
                                          QMessageBox::Icon) {
      boxes.push_back(caption + "|" + text);
    };
    w = std::make_unique<TParlane>();
    w->SaveOnExit = false;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->LocalDir->SetDirectory(QString::fromStdString(local.string())));
    log = std::make_unique<MessageLog>(w->StatusPanel1);
  }

  void Stop() {
    log.reset();
    w.reset();
    TApplication::MessageBoxHook = nullptr;
    StopFarEndDrive();
    filer::SetByteTimeout(filer::kDefaultByteTimeout);
  }

  // Connects and opens the root of drive C.
  void Connect() {
    w->btnConnect->click();
    QVERIFY(w->Filer->Connected);
    OpenRemote("C:\\");
  }

  void OpenRemote(const std::string& path) {
    QVERIFY(w->ReadRemoteDir(path));
    w->ShowRemoteList();
    w->AtDriveList = false;
    w->RemoteFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sim->ClearRequests();
  }

  // Reads both panes again, as the user would before choosing rows.
  void Refresh() {
    OpenRemote(w->RemotePath);
    w->LocalFiles->Update();
  }

  void SelectRemote(const std::set<std::string>& names) {
    w->RemoteFiles->clearSelection();
    for (int row = 0; row < w->RowCount(); ++row)
      if (names.count(w->RowCaption(row))) w->RemoteFiles->topLevelItem(row)->setSelected(true);
  }

  void SelectLocal(const std::set<QString>& names) {
    w->LocalFiles->clearSelection();
    for (int i = 0; i < w->LocalFiles->Count(); ++i)
      if (names.count(w->LocalFiles->Text(i))) w->LocalFiles->item(i)->setSelected(true);
  }

  std::vector<std::string> RemoteRows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < w->RowCount(); ++row) rows.push_back(w->RowCaption(row));
    return rows;
  }

  // Payloads (as bytes in a string, size words included) of the requests with this code.
  std::vector<std::string> Payloads(int function) const {
    std::vector<std::string> out;
    for (const auto& r : sim->Requests())
      if (r.function == function) out.emplace_back(r.payload.begin(), r.payload.end());
    return out;
  }

  std::unique_ptr<TParlane> w;
  std::unique_ptr<MessageLog> log;
  std::vector<QString> boxes;  // caption|text of every message box shown
};

}  // namespace guitest
