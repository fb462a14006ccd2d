/*
 * Builds the properties dialog in code and holds the user's choices until the caller reads them
 * after OK; nothing here applies or saves a setting. The caller selects the port first, then calls
 * ShowDevices, which fills Devices, a working copy with one device per port. From then on two
 * connections keep Devices and the device box in step: choosing a port shows its device, and a
 * change of the text goes back into the entry of that port. Cancel needs no undo, because only the
 * dialog's own copy has changed.
 */
#include "prop1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <algorithm>

#include "application.h"
#include "code_page.h"
#include "help1.h"

TPropertiesDlg* PropertiesDlg = nullptr;

namespace {

// Returns the widget under its own type, so one expression can create, name and place it and still
// set a typed member.
template <typename W>
W* Place(W* w, const char* name, int left, int top, int width, int height) {
  w->setObjectName(name);
  w->setGeometry(left, top, width, height);
  return w;
}

// A check box at its documented place, widened when its text needs more room in this
// font than the documented width gives it.
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const char* text, QRect place) {
  auto* box =
      Place(new QCheckBox(text, parent), name, place.x(), place.y(), place.width(), place.height());
  // Only the width can grow: a place 121 wide with a hint of 135 becomes 135, while a smaller hint
  // leaves 121.
  box->resize(std::max(place.width(), box->sizeHint().width()), place.height());
  return box;
}

// Where each code page is at home, after its number in the drop-down list.
QString CodePageRegion(int page) {
  switch (page) {
    case 437:
      return " (USA)";
    case 850:
      return " (Western Europe)";
    case 852:
      return " (Central Europe)";
    case 860:
      return " (Portugal)";
    case 863:
      return " (Canadian French)";
    case 865:
      return " (Nordic)";
    case 866:
      return " (Cyrillic)";
  }
  // A page without a case gets no suffix, so its list entry is the number alone.
  return {};
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(left, top);
  label->adjustSize();
  return label;
}

}  // namespace

// CustomizeWindowHint turns off the default title bar controls, so the frame has just the title
// and the close button named here.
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
  // The height is the panel's 158 less the margin above and below: 148.
  PageControl1 = Place(new QTabWidget(Panel1), "PageControl1", 5, 5, 294, 192 - 34 - 10);

  // The pages are made without a parent; addTab hands each one to PageControl1, which then owns
  // it.
  General = new QWidget;
  General->setObjectName("General");
  SaveSettings = MakeCheckBox(General, "SaveSettings", "Save settings on exit", {8, 8, 121, 17});
  AutoConnect = MakeCheckBox(General, "AutoConnect", "Auto connect on enter", {8, 32, 129, 17});
  RetriesLabel =
      MakeLabel(General, "RetriesLabel", "Copy a file again after a link failure:", 8, 60);
  RetriesBox = Place(new QSpinBox(General), "RetriesBox", 8, 76, 49, 21);
  // The same range as the check on the stored value in ReadSettings; the spin box clamps anything
  // outside it.
  RetriesBox->setRange(0, 9);
  RetriesLabel->setBuddy(RetriesBox);
  DeleteForGood = MakeCheckBox(General, "DeleteForGood", "Delete local files for good (no trash)",
                               {8, 104, 240, 17});
  PageControl1->addTab(General, "General");

  SerialSettings = new QWidget;
  SerialSettings->setObjectName("SerialSettings");
  Label1 = MakeLabel(SerialSettings, "Label1", "Select port:", 8, 8);
  PortCombo = Place(new QComboBox(SerialSettings), "PortCombo", 8, 24, 105, 21);
  // The position in this list is what the settings store and what indexes Devices, so its order
  // and its four entries must match both.
  PortCombo->addItems({"COM1", "COM2", "COM3", "COM4"});
  Label2 = MakeLabel(SerialSettings, "Label2", "Select baudrate:", 8, 56);
  baudCombo = Place(new QComboBox(SerialSettings), "baudCombo", 8, 72, 105, 21);
  // The settings store the position, not the speed: a rate inserted or moved here would change the
  // meaning of files already saved.
  baudCombo->addItems({"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
  // Below the two choices, the device the chosen port stands for.
  Label3 = MakeLabel(SerialSettings, "Label3", "Device:", 8, 101);
  PortDevice = Place(new QComboBox(SerialSettings), "PortDevice", 52, 98, 221, 21);
  PortDevice->setEditable(true);
  // A typed device is kept in Devices only; Enter does not add it to the drop-down list.
  PortDevice->setInsertPolicy(QComboBox::NoInsert);
  PortDevice->setToolTip("The serial device that stands for the chosen COM port");
  // An index of -1 means no selection and must not reach the array. Setting the text also fires
  // the connection below, which writes the same name back to the newly chosen port, since the
  // current index has already moved.
  connect(PortCombo, &QComboBox::currentIndexChanged, this, [this](int port) {
    if (port >= 0) PortDevice->setEditText(QFile::decodeName(Devices[port].c_str()));
  });
  // Runs for every edit, typed, picked or set by code, so Devices is up to date at each keystroke
  // and OK has nothing left to collect.
  connect(PortDevice, &QComboBox::editTextChanged, this, [this](const QString& text) {
    const int port = PortCombo->currentIndex();
    if (port >= 0) Devices[port] = QFile::encodeName(text).toStdString();
  });
  Memo1 = Place(new QPlainTextEdit(SerialSettings), "Memo1", 136, 24, 137, 73);
  Memo1->setPlainText("Changing these \nvalues causes \nhangup!");
  Memo1->setEnabled(false);
  QFont bold = Memo1->font();
  bold.setBold(true);
  // Sized in pixels, because pixelSize() gives -1 for a font set in points and the loop below
  // would then never run.
  bold.setPixelSize(16);
  // 16 pixels as designed, a pixel smaller at a time where this font's lines are wider
  // than the memo.
  const int room = 137 - 2 * Memo1->frameWidth() - 2 * 2;
  // With a frame 1 pixel wide the room is 137 - 2 - 4 = 131; the 4 is the document margin of 2 on
  // both sides, set below. The size stops at 10 even when the line is still too wide.
  while (bold.pixelSize() > 10 && QFontMetrics(bold).horizontalAdvance("Changing these ") > room)
    bold.setPixelSize(bold.pixelSize() - 1);
  Memo1->setFont(bold);
  // Black text although the memo is disabled.
  QPalette black = Memo1->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    black.setColor(group, QPalette::Text, Qt::black);
  Memo1->setPalette(black);
  // Each of the three lines stands on a line of its own.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->document()->setDocumentMargin(2);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PageControl1->addTab(SerialSettings, "Serial");

  PalmtopSettings = new QWidget;
  PalmtopSettings->setObjectName("PalmtopSettings");
  CodePageLabel =
      MakeLabel(PalmtopSettings, "CodePageLabel", "Code page of the palmtop's names:", 8, 8);
  CodePageCombo = Place(new QComboBox(PalmtopSettings), "CodePageCombo", 8, 24, 185, 21);
  // The number goes in as item data too, so selecting and reading a page do not depend on the text
  // with its region.
  for (const int page : filer::TCodePage::Numbers())
    CodePageCombo->addItem(QString::number(page) + CodePageRegion(page), page);
  CodePageLabel->setBuddy(CodePageCombo);
  PageControl1->addTab(PalmtopSettings, "Palmtop");

  Diagnostic = new QWidget;
  Diagnostic->setObjectName("Diagnostic");
  DebugMode = MakeCheckBox(Diagnostic, "DebugMode", "Debug mode", {16, 16, 97, 17});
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
  // Without this, Help or Cancel would take over as the default button when focused; now Enter
  // goes to OK.
  HelpButton->setAutoDefault(false);
  CancelButton->setAutoDefault(false);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this,
          [this] { TApplication::Guard([this] { HelpButtonClick(); }); });

  // Comes last, since it selects entries in lists that must already be filled.
  FormCreate();
}

void TPropertiesDlg::FormCreate() {
  PortCombo->setCurrentIndex(0);
  // Counted from 0 in the list of rates: 1200 is 0, 9600 is 3, 38400 is 5.
  baudCombo->setCurrentIndex(5);
}

void TPropertiesDlg::ShowDevices(const std::array<std::string, 4>& devices,
                                 const std::vector<std::string>& found) {
  {
    // Filling the list changes the text shown, which is not a choice of the user's.
    const QSignalBlocker quiet(PortDevice);
    // Unblocked, clearing would report an empty text and the connection would store it as the
    // current port's device.
    PortDevice->clear();
    for (const std::string& device : found) PortDevice->addItem(QFile::decodeName(device.c_str()));
  }
  // Replaced before the text is set: the text is taken from the new entry, and the write-back it
  // triggers then stores the same name again. With no port selected, the first one's device is
  // shown.
  Devices = devices;
  const int port = std::max(PortCombo->currentIndex(), 0);
  PortDevice->setEditText(QFile::decodeName(Devices[port].c_str()));
}

void TPropertiesDlg::SelectCodePage(int page) {
  // findData gives -1 for a page not in the list; the first entry is selected then, so the box is
  // not left blank.
  const int at = CodePageCombo->findData(page);
  CodePageCombo->setCurrentIndex(at < 0 ? 0 : at);
}

// Gives 0 when nothing is selected, as an empty variant converts to 0.
int TPropertiesDlg::ChosenCodePage() const { return CodePageCombo->currentData().toInt(); }

void TPropertiesDlg::HelpButtonClick() { ShowHelpTopic("PropertiesHelp", this); }

int TPropertiesDlg::ShowModal() {
  // The hook is static, so once set it answers for every dialog until it is cleared.
  if (ShowModalHook) return ShowModalHook(*this);
  return exec();
}
