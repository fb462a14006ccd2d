// File management commands of the main window, local and remote.
// Temporary empty bodies: the file-command work replaces this file.
#include "main1.h"

void TParlane::btnNewLocalClick() {}
void TParlane::btnRenLocalClick() {}
void TParlane::btnDelLocalClick() {}
void TParlane::btnNewRemoteClick() {}
void TParlane::btnDelRemoteClick() {}
void TParlane::btnRMDirRemoteClick() {}
