// The about box: product, version and four lines of the string table, and the program's
// picture. It is also the start-up splash that the main window's timer hides.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  // Builds the box and runs FormCreate.
  explicit TAboutBox(QWidget* parent = nullptr);

  void FormCreate();
  void OKButtonClick();

  QFrame* Panel1 = nullptr;
  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* Copyright2 = nullptr;
  QLabel* Comments = nullptr;
  QLabel* Email = nullptr;
  QPushButton* OKButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The program's picture drawn for the box's pixel density.
  void ShowProgramIcon();
};

// The one instance, created at program start after the main window.
extern TAboutBox* AboutBox;
