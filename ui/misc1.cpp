#include "misc1.h"

TMisc2Dlg* Misc2Dlg = nullptr;

TMisc2Dlg::TMisc2Dlg(QWidget* parent) : QDialog(parent) { setObjectName("Misc2Dlg"); }
