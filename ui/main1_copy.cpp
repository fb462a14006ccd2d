// Copy commands and the transfer callbacks of the main window.
// Temporary empty bodies: the copy work replaces this file.
#include "main1.h"

void TParlane::btn2RemoteClick() {}
void TParlane::btn2LocalClick() {}
void TParlane::TransferProgress(int32_t, int32_t, int32_t) {}
bool TParlane::TransferAborted() { return false; }
void TParlane::AbortButtonClick() {}
int32_t TParlane::LocalFileSize(const std::string&) { return -1; }
