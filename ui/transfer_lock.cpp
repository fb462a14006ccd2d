#include "transfer_lock.h"

#include "window_frame.h"

TransferLock::TransferLock(TWindowFrame& window)
    : w_(window), was_running_(window.TransferRunning()) {
  w_.SetTransferRunning(true);
  w_.HoldLinkCommands(true);
}

TransferLock::~TransferLock() {
  w_.HoldLinkCommands(false);
  w_.SetTransferRunning(was_running_);
  // A close asked for during the copy, and answered with Yes, happens now.
  if (!w_.TransferRunning()) w_.QuitIfAsked();
}
