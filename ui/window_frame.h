// What the window's parts (the two panes and the copies) ask of the frame they sit in:
// the status line, the cursor, the hold on the commands that need the link while one of
// theirs runs, the link put right after a stop, and the way out. The main window is the
// frame; a part knows nothing else of it.
#pragma once

#include <QMessageBox>
#include <QString>

class TWindowFrame {
 public:
  // The link state into the first status panel, the message into the second; both repaint
  // the status bar at once.
  virtual void SetStatus(const QString& text) = 0;
  virtual void SetMessage(const QString& text) = 0;
  virtual QString MessageText() const = 0;
  // The hourglass while a command waits, and the arrow again.
  virtual void SetWaitCursor() = 0;
  virtual void SetNormalCursor() = 0;
  // A modal box with the given caption, text and icon.
  virtual void ShowMessageBox(const QString& caption, const QString& text,
                              QMessageBox::Icon icon) = 0;
  // True while a copy holds the link: other commands refuse to start and the window
  // refuses to close (the close box as Exit). Set for the length of a TransferLock.
  virtual bool TransferRunning() const = 0;
  virtual void SetTransferRunning(bool running) = 0;
  // Holds (true) or releases (false) the commands that need the link; holds nest. When
  // the last hold ends, the focus is back on the pane that had it.
  virtual void HoldLinkCommands(bool hold) = 0;
  // True while a command or a job holds the link: link commands refuse to start.
  virtual bool LinkHeld() const = 0;
  // After Abort ended a wait in the middle of an exchange: the link is connected afresh,
  // or shown as down when the palmtop does not answer.
  virtual void RecoverAfterStop() = 0;
  // The close asked for during a copy, now that the copy has ended.
  virtual void QuitIfAsked() = 0;
  // Exit: the program ends once control is back in the loop (during a copy it asks first).
  virtual void btnExitClick() = 0;

 protected:
  ~TWindowFrame() = default;
};
