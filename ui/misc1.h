// The two-field prompt of the rename and new-directory commands (an old name or path that
// cannot be edited above the name the user types), and the "Confirm" question the delete
// and remove commands ask item by item.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

class TMisc2Dlg : public QDialog {
  Q_OBJECT
 public:
  explicit TMisc2Dlg(QWidget* parent = nullptr);
  ~TMisc2Dlg() override;

  // Sets the caption and the four texts, shows the dialog modally with the focus in
  // NewName, and returns true when it was closed with OK.
  bool Ask(const QString& caption, const QString& label1, const QString& old_name,
           const QString& label2, const QString& new_name);

  QLabel* Label1 = nullptr;
  QLineEdit* OldName = nullptr;  // disabled: shows the old name or the path
  QLabel* Label2 = nullptr;
  QLineEdit* NewName = nullptr;
  QPushButton* BitBtn1 = nullptr;  // OK, the default button
  QPushButton* BitBtn2 = nullptr;  // Cancel, also Esc
};

// The one instance, created at program start.
extern TMisc2Dlg* Misc2Dlg;
// Misc2Dlg, created (without a parent) when nothing has made it yet.
TMisc2Dlg& TheMisc2Dlg();

// The answers of the confirmation box.
enum class TConfirmAnswer { Yes, No, Cancel, All };

// Asks text in a modal box centred on the screen: caption "Confirm", a question icon and
// the buttons "&Yes" (default), "&No", "Cancel" (also Esc and the close box) and "&All".
TConfirmAnswer ConfirmBox(const QString& text);
