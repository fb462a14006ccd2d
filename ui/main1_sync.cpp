// The Synchronise command of the main window: the dialog for the directories both panes
// show. Both trees are walked first, the window handling its messages meanwhile and Abort
// stopping the walk, as for a tree copy.
#include "main1.h"
#include "sync_dialog.h"
#include "transfer_lock.h"

void TParlane::Synchronise1Click() {
  if (!remote_->RemoteCommandReady("Change to the palmtop directory to synchronise first!")) return;
  TSyncDialog dialog(*this, TLocalPane::LocalBytes(local_->Directory()), remote_->Path());
  {
    TransferLock lock(*this);
    SetWaitCursor();
    SetMessage("Comparing " + local_->Directory() + " and " +
               TRemotePane::RemoteText(remote_->Path()));
    bool read = false;
    try {
      read = copy_->WalkWithAbort(
          [&](const filer::WalkProgress& progress) { dialog.Prepare(progress); });
    } catch (...) {
      SetNormalCursor();
      throw;
    }
    SetNormalCursor();
    if (!read) return;
  }
  SetMessage("");
  dialog.exec();
}
