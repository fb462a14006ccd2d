// The Synchronise command of the main window: the dialog for the directories both panes
// show.
#include "main1.h"
#include "sync_dialog.h"

void TParlane::Synchronise1Click() {
  if (!RemoteCommandReady("Change to the palmtop directory to synchronise first!")) return;
  TSyncDialog dialog(*this, LocalBytes(LocalDir->Directory()), RemotePath);
  SetWaitCursor();
  SetMessage("Comparing " + LocalDir->Directory() + " and " + RemoteText(RemotePath));
  try {
    dialog.Prepare();
  } catch (...) {
    SetNormalCursor();
    throw;
  }
  SetNormalCursor();
  SetMessage("");
  dialog.exec();
}
