// The two-field prompt used by rename and the two new-directory commands: an old name or
// path that cannot be edited, and the new name that the user types.
#pragma once

#include <QDialog>

class TMisc2Dlg : public QDialog {
  Q_OBJECT
 public:
  explicit TMisc2Dlg(QWidget* parent = nullptr);
};

// The one instance, created at program start.
extern TMisc2Dlg* Misc2Dlg;
