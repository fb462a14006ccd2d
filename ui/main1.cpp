// The main window's start-up and shut-down, its status bar, the connect, hangup and
// exit commands, and the general error handler.
#include "main1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLayout>
#include <QShowEvent>
#include <QStandardPaths>

#include "application.h"
#include "ini_file.h"
#include "quit_signals.h"

namespace {

// The port number the connect command passes. It selects nothing: the link always talks
// through the port the settings chose, and a number other than that port's only makes it
// reopen that port first.
constexpr int32_t kConnectPortNumber = 3;

}  // namespace

TParlane::TParlane(QWidget* parent) : QMainWindow(parent) {
  setObjectName("Parlane");
  // A sizeable border with a system menu, minimise and maximise boxes.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  setWindowIcon(TApplication::Icon());
  CreateComponents();
  CreateMenus();
  ConnectHandlers();
  CreateViewMenu();
  CreateKeys();
  InstallDragAndDrop();
  InstallLayout();
  // The form's own size and place, until the settings say otherwise.
  resize(minimumSizeHint());
  move(182, 114);
  FormCreate();
  QuitSignals =
      std::make_unique<TQuitSignals>([this](int signal_number) { QuitOnSignal(signal_number); });
}

TParlane::~TParlane() {
  QuitSignals.reset();
  FormDestroy();
}

QString TParlane::IniFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Parlane.ini";
}

void TParlane::FormCreate() {
  // The help pages are shipped inside the program.
  HelpFile = "qrc:/help/index.html";
  // The remote pane's images.
  LoadImages();
  // The link object and its two transfer callbacks.
  Filer = std::make_unique<filer::TFiler>();
  Filer->PortDevices = PortDeviceDefaults;
  Filer->OnProgress = [this](int64_t start, int64_t total, int64_t done) {
    TransferProgress(start, total, done);
  };
  Filer->OnCheckAbort = [this] { return TransferAborted(); };
  // From here on every error that escapes reaches AppOnException. (Qt's event loop
  // polls without waiting whenever processEvents is asked to, so no idle handler is needed
  // for the abort poll.)
  TApplication::OnException = [this](const QString& message) { AppOnException(message); };
  // The remote pane starts on the drive list, where one drive is chosen at a time.
  AtDriveList = true;
  RemoteFiles->setSelectionMode(QAbstractItemView::SingleSelection);
  // The settings file.
  Ini = std::make_unique<TIniFile>(QFile::encodeName(IniFilePath()).toStdString());
  // The settings; a stored directory that is gone falls back to the home directory inside.
  TApplication::Guard([this] { ReadSettings(); });
  // A trace file that cannot be created is reported; debug mode stays off and start-up
  // goes on.
  if (TraceAtStart) TApplication::Guard([this] { OpenTraceFile(); });
  // The remote pane shows the drives, no directory is read and the caption names none.
  ShowDriveList();
  RemoteList.clear();
  UpdateCaption("");
  // The port and speed of the settings; a port that cannot be opened is reported; the program runs
  // on disconnected.
  TApplication::Guard([this] { ApplyPortSettings(); });
  // The link is down until the user connects.
  SetStatus("Disconnected");
}

void TParlane::ApplyPortSettings() {
  Filer->SetPortParams(static_cast<uint16_t>(PortIndex), static_cast<uint16_t>(BaudIndex));
}

void TParlane::OpenTraceFile() {
  // Debug mode is on only while the link's trace file is open.
  Filer->StartTrace(DebugFileName);
}

void TParlane::FormShow() {
  if (!Filer->IsConnected() && AutoConnect) btnConnectClick();
}

void TParlane::FormDestroy() {
  // Each step is carried out even when the one before it failed: the failure is shown,
  // the link is still ended and the trace file still closed.
  // A failed save is shown, but not through the error handler, which would mark the link
  // down: the live link is still ended with the goodbye.
  if (SaveOnExit) {
    try {
      SaveSettings1Click();
    } catch (const std::exception& e) {
      TApplication::ShowMessageBox(TApplication::Title(),
                                   QString::fromLocal8Bit(filer::ShownMessage(e).c_str()) + ".",
                                   QMessageBox::Critical);
    }
  }
  if (Filer) {
    TApplication::Guard([this] { Filer->Shutdown(); });
    TApplication::Guard([this] { Filer->StopTrace(); });
    Filer.reset();
  }
  TApplication::OnException = nullptr;
}

void TParlane::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Shown by the program (not restored by the window system): the automatic connection.
  if (!event->spontaneous() && !form_shown_) {
    form_shown_ = true;
    Run(&TParlane::FormShow);
  }
}

void TParlane::closeEvent(QCloseEvent* event) {
  // The close box is Exit: refused while a transfer holds the link, which goes on.
  if (TransferRunning) {
    event->ignore();
    return;
  }
  event->accept();
  btnExitClick();
}

// ---- Status bar ----

void TParlane::SetStatus(const QString& text) {
  StatusPanel0->setText(text);
  Status->repaint();
}

void TParlane::SetMessage(const QString& text) {
  StatusPanel1->setText(text);
  Status->repaint();
}

QString TParlane::StatusText() const { return StatusPanel0->text(); }
QString TParlane::MessageText() const { return StatusPanel1->text(); }

void TParlane::SetWaitCursor() { setCursor(Qt::WaitCursor); }
void TParlane::SetNormalCursor() { setCursor(Qt::ArrowCursor); }

void TParlane::ShowMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon) {
  TApplication::ShowMessageBox(caption, text, icon);
}

// ---- The general error handler ----

void TParlane::AppOnException(const QString& message) {
  ShowMessageBox(TApplication::Title(), message + ".", QMessageBox::Critical);
  ProgressBar->hide();
  SetStatus("Disconnected");
  // The link is only marked down: nothing is sent and the port stays open.
  if (Filer) Filer->MarkLinkDown();
  SetNormalCursor();
  AbortButton->hide();
}

// ---- Link commands ----

void TParlane::btnConnectClick() {
  if (TransferRunning) return;
  SetWaitCursor();
  SetStatus("Connecting...");
  if (!Filer->IsConnected()) {
    try {
      Filer->Connect(kConnectPortNumber);
    } catch (const filer::EFilerException&) {
      // A port that cannot be opened or configured: no box, the window stays as it was.
      SetStatus("Disconnected");
      SetNormalCursor();
      return;
    }
  }
  SetStatus("Connected");
  UpdateCaption("");
  ShowDriveList();
  SetMessage("");
  SetNormalCursor();
}

void TParlane::btnHangupClick() {
  if (TransferRunning) return;
  SetWaitCursor();
  SetStatus("Disconnecting...");
  Filer->Hangup();
  SetStatus("Disconnected");
  UpdateCaption("");
  SetNormalCursor();
}

void TParlane::btnExitClick() {
  if (TransferRunning) return;
  // Only posted: the loop ends when it next gets control, and the forms are destroyed
  // after it.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TParlane::Exit1Click() { btnExitClick(); }

void TParlane::QuitOnSignal(int signal_number) {
  if (QuitRequested) return;
  QuitRequested = true;
  TApplication::Quit(128 + signal_number);
}
