/*
 * Turns exceptions into messages and keeps the program's exit in one place. Both notify and Guard
 * catch what is thrown beneath them and call ReportError, which tries OnException first and falls
 * back on ShowMessageBox. Quit and Exec share quit_code_.
 */
#include "application.h"

#include <QMessageBox>
#include <exception>

#include "exceptions.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(Title());
}

// OnException is static, so it would otherwise outlive this object together with whatever it
// captured.
TApplication::~TApplication() { OnException = nullptr; }

QIcon TApplication::Icon() {
  QIcon drawing(":/icons/parlane.svg");
  if (!drawing.isNull()) return drawing;
  QIcon pictures;
  pictures.addFile(":/icons/parlane.png");
  pictures.addFile(":/icons/parlane64.png");
  return pictures;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ReportError(QString::fromLocal8Bit(filer::ShownMessage(e).c_str()));
  } catch (...) {
    ReportError("Unknown error");
  }
  // An event whose handler threw counts as not handled.
  return false;
}

void TApplication::Quit(int code) {
  if (QuitHook) {
    QuitHook(code);
    return;
  }
  // Qt's exit does nothing before the loop runs, so the code is also kept for Exec.
  quit_code_ = code;
  exit(code);
}

// The optional tells a request with code 0 from no request: after an early Quit(0) this returns 0
// without entering the loop.
int TApplication::Exec() { return quit_code_ ? *quit_code_ : exec(); }

void TApplication::Guard(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ReportError(QString::fromLocal8Bit(filer::ShownMessage(e).c_str()));
  } catch (...) {
    ReportError("Unknown error");
  }
}

void TApplication::ReportError(const QString& message) {
  if (OnException) {
    // The handler itself may fail (a box that cannot be shown); nothing may escape here.
    try {
      OnException(message);
      return;
    } catch (...) {
    }
  }
  ShowMessageBox(Title(), message + ".", QMessageBox::Critical);
}

void TApplication::ShowMessageBox(const QString& caption, const QString& text,
                                  QMessageBox::Icon icon) {
  if (MessageBoxHook) {
    MessageBoxHook(caption, text, icon);
    return;
  }
  QMessageBox box(icon, caption, text, QMessageBox::Ok);
  box.exec();
}
