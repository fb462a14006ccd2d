// The properties dialog: save on exit, automatic connection and the retries of a file the
// link broke (General), port, the device behind it and line speed (Serial), debug mode
// (Diagnostic). The main window's properties command loads it, shows it modally and
// applies what it holds after OK.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TPropertiesDlg : public QDialog {
  Q_OBJECT
 public:
  // Builds the dialog and runs FormCreate.
  explicit TPropertiesDlg(QWidget* parent = nullptr);

  // Selects COM1 and 38400.
  void FormCreate();
  // Opens the help topic "PropertiesHelp"; the dialog stays open.
  void HelpButtonClick();
  // Shows the dialog modally and returns Accepted (OK) or Rejected. When ShowModalHook is
  // set (tests), it is called with the dialog instead and its answer is the result.
  int ShowModal();
  static inline std::function<int(TPropertiesDlg&)> ShowModalHook;

  // Loads the devices of COM1..COM4 into Devices and offers found (the machine's serial
  // devices) in PortDevice's list; PortDevice shows the device of the port PortCombo
  // chooses, and a device chosen or typed there becomes that port's.
  void ShowDevices(const std::array<std::string, 4>& devices,
                   const std::vector<std::string>& found);
  std::array<std::string, 4> Devices;

  QFrame* Panel1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* General = nullptr;
  QCheckBox* SaveSettings = nullptr;
  QCheckBox* DeleteForGood = nullptr;
  QCheckBox* AutoConnect = nullptr;
  QLabel* RetriesLabel = nullptr;
  QSpinBox* RetriesBox = nullptr;  // more tries of a file the link broke, 0 to 9
  QWidget* SerialSettings = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* PortCombo = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* baudCombo = nullptr;
  QLabel* Label3 = nullptr;
  QComboBox* PortDevice = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  // The code page of the palmtop's names: a page of its own, "Palmtop".
  QWidget* PalmtopSettings = nullptr;
  QLabel* CodePageLabel = nullptr;
  QComboBox* CodePageCombo = nullptr;
  void SelectCodePage(int page);
  int ChosenCodePage() const;
  QWidget* Diagnostic = nullptr;
  QCheckBox* DebugMode = nullptr;
  QFrame* Panel2 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;
};

// The one instance, created at program start after Misc2Dlg.
extern TPropertiesDlg* PropertiesDlg;
