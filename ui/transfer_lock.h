// Holds the main window still for the length of one copy command: every control and
// command of the window is disabled, so that nothing handled inside the abort poll can
// start a request or destroy Filer; the window refuses to close meanwhile (closeEvent) as
// Exit does. The controls are
// found on the form itself; one that must stay usable (Abort) carries the property
// kStaysEnabledDuringTransfer.
#pragma once

#include <QAction>
#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

class TParlane;

// The dynamic property that keeps a control or action enabled while a copy runs.
inline constexpr char kStaysEnabledDuringTransfer[] = "staysEnabledDuringTransfer";

class TransferLock {
 public:
  explicit TransferLock(TParlane& window);
  // Puts back every control and command, also when a link error leaves the command.
  ~TransferLock();

  TransferLock(const TransferLock&) = delete;
  TransferLock& operator=(const TransferLock&) = delete;

 private:
  TParlane& w_;
  // A lock taken inside another (a directory read inside a copy) leaves the outer one's
  // state as it found it.
  bool was_running_;
  std::vector<QPointer<QWidget>> widgets_;
  std::vector<QPointer<QAction>> actions_;
};

// Shows a control (Abort) for the length of a scope, then puts back whether it was shown:
// a read inside a copy leaves the copy's Abort in view.
class ShownWhile {
 public:
  explicit ShownWhile(QWidget* control) : control_(control), was_shown_(control->isVisible()) {
    control->show();
  }
  ~ShownWhile() {
    if (control_) control_->setVisible(was_shown_);
  }

  ShownWhile(const ShownWhile&) = delete;
  ShownWhile& operator=(const ShownWhile&) = delete;

 private:
  QPointer<QWidget> control_;
  bool was_shown_;
};
