// The two-field prompt and the confirmation box of the file commands.
#include "misc1.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QStyle>

TMisc2Dlg* Misc2Dlg = nullptr;

TMisc2Dlg::TMisc2Dlg(QWidget* parent) : QDialog(parent) {
  setObjectName("Misc2Dlg");
  // The small dialog font, in the platform's face.
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  // 314 x 156 on the screen with its frame: a client area of 306 x 129.
  setFixedSize(306, 129);
  move(226, 108);

  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->move(8, 8);
  OldName = new QLineEdit(this);
  OldName->setObjectName("OldName");
  OldName->setGeometry(8, 24, 289, 21);
  OldName->setEnabled(false);
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  Label2->move(8, 48);
  NewName = new QLineEdit(this);
  NewName->setObjectName("NewName");
  NewName->setGeometry(8, 64, 289, 21);

  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(75, 96, 75, 25);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->setGeometry(155, 96, 75, 25);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects too

  setTabOrder(NewName, BitBtn1);
  setTabOrder(BitBtn1, BitBtn2);
  setTabOrder(BitBtn2, OldName);
}

TMisc2Dlg::~TMisc2Dlg() {
  if (Misc2Dlg == this) Misc2Dlg = nullptr;
}

bool TMisc2Dlg::Ask(const QString& caption, const QString& label1, const QString& old_name,
                    const QString& label2, const QString& new_name) {
  setWindowTitle(caption);
  Label1->setText(label1);
  Label1->adjustSize();
  OldName->setText(old_name);
  Label2->setText(label2);
  Label2->adjustSize();
  NewName->setText(new_name);
  NewName->setFocus();
  return exec() == QDialog::Accepted;
}

TMisc2Dlg& TheMisc2Dlg() {
  if (!Misc2Dlg) Misc2Dlg = new TMisc2Dlg();
  return *Misc2Dlg;
}

TConfirmAnswer ConfirmBox(const QString& text) {
  // No parent, so the box is centred on the screen; application-modal all the same.
  QMessageBox box(QMessageBox::Question, "Confirm", text);
  box.setObjectName("Confirm");
  box.setWindowModality(Qt::ApplicationModal);
  // One role for all four keeps them in this order on every style.
  QPushButton* yes = box.addButton("&Yes", QMessageBox::ActionRole);
  QPushButton* no = box.addButton("&No", QMessageBox::ActionRole);
  QPushButton* cancel = box.addButton("Cancel", QMessageBox::ActionRole);
  QPushButton* all = box.addButton("&All", QMessageBox::ActionRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == yes) return TConfirmAnswer::Yes;
  if (clicked == no) return TConfirmAnswer::No;
  if (clicked == all) return TConfirmAnswer::All;
  return TConfirmAnswer::Cancel;
}
