// Holds the link's commands for the length of one command on the link: every control and
// menu item that would start an exchange with the palmtop (they carry the property
// kNeedsLink) is disabled, so that nothing the user does meanwhile can start a second
// request or take the link from the copy; the rest of the window (its menus, Help, the
// transfer log, the local pane) stays usable. Closing the window meanwhile asks whether
// to stop the copy. Once the last hold ends, the keyboard focus is back on the pane
// that had it.
#pragma once

#include <QPointer>
#include <QWidget>

class TWindowFrame;

// The dynamic property of a control or action that starts an exchange with the palmtop.
inline constexpr char kNeedsLink[] = "needsLink";

class TransferLock {
 public:
  explicit TransferLock(TWindowFrame& window);
  // Puts back the link's commands, also when a link error leaves the command.
  ~TransferLock();

  TransferLock(const TransferLock&) = delete;
  TransferLock& operator=(const TransferLock&) = delete;

 private:
  TWindowFrame& w_;
  // A lock taken inside another (a directory read inside a copy) leaves the outer one's
  // state as it found it.
  bool was_running_;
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
