/*
 * Builds a fixed-size dialog in code, fills its labels from the string table and shrinks their
 * type until the texts fit. The constructor makes the widgets first and runs FormCreate last,
 * because that writes to all six labels. ShowProgramIcon draws the picture during construction,
 * and showEvent calls it again when the pixel density has changed.
 */
#include "about1.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "application.h"
#include "string_table.h"

TAboutBox* AboutBox = nullptr;

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->move(left, top);
  return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName("AboutBox");
  setWindowTitle("About");
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  setFixedSize(298, 223);

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(8, 8, 281, 177);
  Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setGeometry(8, 8, 64, 64);
  ProgramIcon->setScaledContents(true);
  ShowProgramIcon();

  ProductName = MakeLabel(Panel1, "ProductName", 88, 16);
  Version = MakeLabel(Panel1, "Version", 88, 40);
  Copyright = MakeLabel(Panel1, "Copyright", 8, 80);
  Copyright2 = MakeLabel(Panel1, "Copyright2", 8, 104);
  Comments = MakeLabel(Panel1, "Comments", 8, 128);
  Comments->setWordWrap(true);
  Email = MakeLabel(Panel1, "Email", 8, 152);

  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setGeometry(111, 192, 75, 25);
  OKButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

  FormCreate();
}

void TAboutBox::FormCreate() {
  // The order ties each label to its string: id 1 goes to ProductName, id 6 to Email.
  QLabel* labels[] = {ProductName, Version, Copyright, Copyright2, Comments, Email};
  for (int id = 1; id <= 6; ++id)
    labels[id - 1]->setText(QString::fromStdString(filer::LoadStr(id)));
  // With the width held at 257, a long wrapped text shows up as extra height in the check below.
  Comments->setFixedWidth(257);
  // The lines stand 24 pixels apart inside a 281-pixel panel: when a text does not fit in
  // this font, every line is set a point smaller, down to 6 points, so that the box keeps
  // one size of type.
  QFont f = font();
  // Starting from the constructor's 8 points this takes at most three passes (8, 7, 6); at 6 it
  // stops even if a text is still too large.
  for (;;) {
    bool all_fit = true;
    for (QLabel* label : labels) {
      label->setFont(f);
      label->adjustSize();
      const int room_width = label == Comments ? 257 : 281 - 8 - label->x();
      const int room_height = label == Comments ? 24 : 22;
      all_fit = all_fit && label->width() <= room_width && label->height() <= room_height;
    }
    if (all_fit || f.pointSize() <= 6) break;
    f.setPointSize(f.pointSize() - 1);
  }
}

void TAboutBox::OKButtonClick() { close(); }

void TAboutBox::ShowProgramIcon() {
  // The size is in logical pixels: 64 by 64 at a ratio of 2 asks for 128 by 128 real ones.
  ProgramIcon->setPixmap(TApplication::Icon().pixmap(ProgramIcon->size(), devicePixelRatio()));
}

void TAboutBox::showEvent(QShowEvent* event) {
  // The screen the box opens on may be denser than the one it was made for.
  if (ProgramIcon->pixmap().devicePixelRatio() != devicePixelRatio()) ShowProgramIcon();
  QDialog::showEvent(event);
}
