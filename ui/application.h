// The application object. Every handler runs inside Guard, and notify catches whatever
// still escapes an event, so that no exception ever crosses Qt's event loop: each one is
// handed to the installed error handler (the main window's AppOnException), or shown in
// a plain error box before that handler is installed.
#pragma once

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>

class TApplication : public QApplication {
  Q_OBJECT
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;

  // The application title: the task bar's text and the caption of error boxes.
  static QString Title() { return "Parlane"; }
  // The program's picture, drawn from its SVG at whatever size and pixel density it is
  // asked for; the 32 and 64 pixel PNGs stand in when Qt's SVG icon engine is missing.
  static QIcon Icon();

  // Runs fn; an exception that leaves it goes to the error handler.
  static void Guard(const std::function<void()>& fn);
  // Hands a message to the installed handler, or shows the plain error box.
  static void ReportError(const QString& message);

  // A modal box with caption, text and icon and one OK button. When MessageBoxHook is
  // set (tests), it is called instead and no box is shown.
  static void ShowMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon);
  static inline std::function<void(const QString& caption, const QString& text,
                                   QMessageBox::Icon icon)>
      MessageBoxHook;

  // Ends the event loop with code as soon as control returns to it; every nested loop (a
  // modal box's) ends at once. Asked for before the loop runs, Exec does not enter it.
  // When QuitHook is set (tests), it is called instead.
  static void Quit(int code);
  static inline std::function<void(int code)> QuitHook;
  // Runs the event loop; returns its exit code.
  static int Exec();

  // The general error handler; empty until the main window installs its own.
  static inline std::function<void(const QString& message)> OnException;

 private:
  static inline std::optional<int> quit_code_;
};
