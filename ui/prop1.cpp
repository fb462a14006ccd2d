#include "prop1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

#include "application.h"
#include "help1.h"

TPropertiesDlg* PropertiesDlg = nullptr;

namespace {

template <typename W>
W* Place(W* w, const char* name, int left, int top, int width, int height) {
  w->setObjectName(name);
  w->setGeometry(left, top, width, height);
  return w;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(left, top);
  label->adjustSize();
  return label;
}

}  // namespace

TPropertiesDlg::TPropertiesDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("PropertiesDlg");
  setWindowTitle("Properties");
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  setFixedSize(304, 192);

  // Above the button row: a borderless panel with a 5-pixel margin around the pages.
  Panel1 = Place(new QFrame(this), "Panel1", 0, 0, 304, 192 - 34);
  PageControl1 = Place(new QTabWidget(Panel1), "PageControl1", 5, 5, 294, 192 - 34 - 10);

  General = new QWidget;
  General->setObjectName("General");
  SaveSettings =
      Place(new QCheckBox("Save settings on exit", General), "SaveSettings", 8, 8, 121, 17);
  AutoConnect =
      Place(new QCheckBox("Auto connect on enter", General), "AutoConnect", 8, 32, 129, 17);
  PageControl1->addTab(General, "General");

  SerialSettings = new QWidget;
  SerialSettings->setObjectName("SerialSettings");
  Label1 = MakeLabel(SerialSettings, "Label1", "Select port:", 8, 8);
  PortCombo = Place(new QComboBox(SerialSettings), "PortCombo", 8, 24, 105, 21);
  PortCombo->addItems({"COM1", "COM2", "COM3", "COM4"});
  Label2 = MakeLabel(SerialSettings, "Label2", "Select baudrate:", 8, 56);
  baudCombo = Place(new QComboBox(SerialSettings), "baudCombo", 8, 72, 105, 21);
  baudCombo->addItems({"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
  Memo1 = Place(new QPlainTextEdit(SerialSettings), "Memo1", 136, 24, 137, 73);
  Memo1->setPlainText("Changing these \nvalues causes \nhangup!");
  Memo1->setEnabled(false);
  QFont bold = Memo1->font();
  bold.setBold(true);
  bold.setPixelSize(16);
  Memo1->setFont(bold);
  // Black text although the memo is disabled.
  QPalette black = Memo1->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    black.setColor(group, QPalette::Text, Qt::black);
  Memo1->setPalette(black);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PageControl1->addTab(SerialSettings, "Serial");

  Diagnostic = new QWidget;
  Diagnostic->setObjectName("Diagnostic");
  DebugMode = Place(new QCheckBox("Debug mode", Diagnostic), "DebugMode", 16, 16, 97, 17);
  PageControl1->addTab(Diagnostic, "Diagnostic");
  PageControl1->setCurrentIndex(0);

  Panel2 = Place(new QFrame(this), "Panel2", 0, 192 - 34, 304, 34);
  QStyle* st = style();
  OKButton = Place(new QPushButton("OK", Panel2), "OKButton", 64, 4, 75, 25);
  OKButton->setIcon(st->standardIcon(QStyle::SP_DialogOkButton));
  OKButton->setDefault(true);
  CancelButton = Place(new QPushButton("Cancel", Panel2), "CancelButton", 144, 4, 75, 25);
  CancelButton->setIcon(st->standardIcon(QStyle::SP_DialogCancelButton));
  HelpButton = Place(new QPushButton("&Help", Panel2), "HelpButton", 224, 4, 75, 25);
  HelpButton->setIcon(st->standardIcon(QStyle::SP_DialogHelpButton));
  HelpButton->setAutoDefault(false);
  CancelButton->setAutoDefault(false);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this,
          [this] { TApplication::Guard([this] { HelpButtonClick(); }); });

  FormCreate();
}

void TPropertiesDlg::FormCreate() {
  PortCombo->setCurrentIndex(0);
  baudCombo->setCurrentIndex(5);
}

void TPropertiesDlg::HelpButtonClick() { ShowHelpTopic("PropertiesHelp", this); }

int TPropertiesDlg::ShowModal() {
  if (ShowModalHook) return ShowModalHook(*this);
  return exec();
}
