// The main window's start-up and shut-down, its status bar, the connect, hangup and
// exit commands, and the general error handler.
#include "main1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLayout>
#include <QShowEvent>
#include <QStandardPaths>

#include "application.h"
#include "ini_file.h"
#include "link_retry.h"
#include "quit_signals.h"
#include "transfer_lock.h"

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
  // The owner of the link: its TFiler on a thread of its own.
  Link = std::make_unique<TLinkWorker>();
  CreateComponents();
  local_ = new TLocalPane(*this, this, LocalDir, LocalDrives, LocalFiles);
  remote_ = new TRemotePane(*this, this, *Link, RemoteFiles, AbortButton);
  connect(remote_, &TRemotePane::PathChanged, this, [this](const QString& path) {
    setWindowTitle(path.isEmpty() ? QString("Parlane") : path + " - Parlane");
    ShowPaths();
  });
  CreateMenus();
  ConnectHandlers();
  CreateViewMenu();
  copy_ = new TCopyController(*this, this, *Link, *local_, *remote_, AbortButton, ProgressBar,
                              TransferLogPanel);
  CreateKeys();
  InstallDragAndDrop();
  InstallLayout();
  MarkLinkCommands();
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
  // The link's two transfer callbacks. They run on the link's thread: progress is handed
  // to the window, and the abort poll asks whether Abort was pressed.
  Link->Filer().PortDevices = PortDeviceDefaults;
  Link->Filer().OnProgress = [this](int64_t start, int64_t total, int64_t done) {
    Link->Post([this, start, total, done] { copy_->TransferProgress(start, total, done); });
  };
  Link->Filer().OnCheckAbort = [this] { return Link->AbortRequested(); };
  connect(Link.get(), &TLinkWorker::BusyChanged, this,
          [this](bool busy) { HoldLinkCommands(busy); });
  // From here on every error that escapes reaches AppOnException. (Qt's event loop
  // polls without waiting whenever processEvents is asked to, so no idle handler is needed
  // for the abort poll.)
  TApplication::OnException = [this](const QString& message) { AppOnException(message); };
  // The settings file.
  Ini = std::make_unique<TIniFile>(QFile::encodeName(IniFilePath()).toStdString());
  // The settings; a stored directory that is gone falls back to the home directory inside.
  TApplication::Guard([this] { ReadSettings(); });
  // A trace file that cannot be created is reported; debug mode stays off and start-up
  // goes on.
  if (settings_.TraceAtStart) TApplication::Guard([this] { OpenTraceFile(); });
  // The remote pane shows the drives, no directory is read and the caption names none.
  remote_->ShowDriveList();
  remote_->UpdateCaption("");
  // The port and speed of the settings; a port that cannot be opened is reported; the program runs
  // on disconnected.
  TApplication::Guard([this] { ApplyPortSettings(); });
  // The link is down until the user connects.
  SetStatus("Disconnected");
}

void TParlane::ApplyPortSettings() {
  const auto port = static_cast<uint16_t>(settings_.PortIndex),
             baud = static_cast<uint16_t>(settings_.BaudIndex);
  // A live link hears the goodbye first.
  Link->Run([port, baud](filer::TFiler& filer) { filer.SetPortParams(port, baud); });
}

void TParlane::OpenTraceFile() {
  // Debug mode is on only while the link's trace file is open.
  Link->Filer().StartTrace(settings_.DebugFileName);
}

void TParlane::FormShow() {
  if (!Link->Filer().IsConnected() && settings_.AutoConnect) btnConnectClick();
}

void TParlane::FormDestroy() {
  // Each step is carried out even when the one before it failed: the failure is shown,
  // the link is still ended and the trace file still closed.
  // A failed save is shown, but not through the error handler, which would mark the link
  // down: the live link is still ended with the goodbye.
  if (settings_.SaveOnExit) {
    try {
      SaveSettings1Click();
    } catch (const std::exception& e) {
      TApplication::ShowMessageBox(TApplication::Title(),
                                   QString::fromLocal8Bit(filer::ShownMessage(e).c_str()) + ".",
                                   QMessageBox::Critical);
    }
  }
  if (Link) {
    // A link being put right after Abort is let finish first.
    Link->WaitIdle();
    // No job runs any more (the window closes only once the copy has stopped): the
    // goodbye is said from here, and the link's thread ends with the worker.
    TApplication::Guard([this] { Link->Filer().Shutdown(); });
    TApplication::Guard([this] { Link->Filer().StopTrace(); });
    Link.reset();
  }
  TApplication::OnException = nullptr;
}

void TParlane::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Shown by the program (not restored by the window system): the automatic connection.
  if (!event->spontaneous() && !form_shown_) {
    form_shown_ = true;
    Run([this] { FormShow(); });
  }
}

void TParlane::closeEvent(QCloseEvent* event) {
  // The close box is Exit; during a copy it asks first, and the window closes once the
  // copy has stopped.
  if (transfer_running_) {
    event->ignore();
    copy_->AskToStopAndQuit();
    return;
  }
  event->accept();
  btnExitClick();
}

void TParlane::QuitIfAsked() { copy_->QuitIfAsked(); }

void TParlane::LogTransfer(const TTransferRecord& record) { copy_->LogTransfer(record); }

void TParlane::ResetLinkAfterCopyStop(const QString& shown) {
  copy_->ResetLinkAfterCopyStop(shown);
}

int32_t TParlane::Retries() const { return copy_->Retries(); }

// ---- The link's commands while the link works ----

void TParlane::MarkLinkCommands() {
  for (QObject* command : std::initializer_list<QObject*>{btnConnect,
                                                          btnHangup,
                                                          btnProperties,
                                                          btnSync,
                                                          btn2Remote,
                                                          btn2Local,
                                                          btnNewRemote,
                                                          btnDelRemote,
                                                          btnRMDirRemote,
                                                          Connect1,
                                                          Parameters1,
                                                          Hangup1,
                                                          Synchronise1,
                                                          Refresh1,
                                                          ChangeDirectory1,
                                                          CopyFilestoLocalDrive1,
                                                          CopyFilestoRemoteDrive1,
                                                          CopyDirectorytoPalmtop1,
                                                          Delete1,
                                                          NewDirectory1,
                                                          CopyFilestoRemoteDrive2,
                                                          CopyFilestoLocalDrive2,
                                                          CopyDirectorytoPalmtop2,
                                                          KeyCopy})
    command->setProperty(kNeedsLink, true);
  // The pane that has the focus is remembered, so that it gets it back after a command.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now == LocalDir || now == LocalFiles || now == RemoteFiles) focus_pane_ = now;
  });
}

void TParlane::HoldLinkCommands(bool hold) {
  if (hold ? link_holds_++ > 0 : --link_holds_ > 0) return;
  // Abort belongs to the command it was pressed in.
  if (Link) Link->ClearAbort();
  for (QWidget* widget : findChildren<QWidget*>())
    if (widget->property(kNeedsLink).toBool()) widget->setEnabled(!hold);
  for (QAction* action : findChildren<QAction*>())
    if (action->property(kNeedsLink).toBool()) action->setEnabled(!hold);
  if (!hold) RestorePaneFocus();
}

bool TParlane::LinkHeld() const { return transfer_running_ || (Link && Link->Busy()); }

void TParlane::RestorePaneFocus() {
  auto* pane = qobject_cast<QAbstractItemView*>(focus_pane_.data());
  if (!pane) return;
  // Only when the focus left the panes (a disabled button, a closed box): a user who
  // moved on to another control keeps it.
  QWidget* now = QApplication::focusWidget();
  const bool in_pane = now == LocalDir || now == LocalFiles || now == RemoteFiles;
  if (!in_pane && (!now || now->window() == this) && pane->isEnabled()) {
    // A question box of the command has just closed: the window is active again.
    if (!QApplication::activeWindow() && isVisible()) activateWindow();
    pane->setFocus(Qt::OtherFocusReason);
  }
  if (!pane->currentIndex().isValid() && pane->model() && pane->model()->rowCount() > 0)
    pane->selectionModel()->setCurrentIndex(pane->model()->index(0, 0),
                                            QItemSelectionModel::NoUpdate);
  if (pane->currentIndex().isValid()) pane->scrollTo(pane->currentIndex());
}

void TParlane::RecoverAfterStop() {
  try {
    Link->Run([](filer::TFiler& filer) { filer::ReconnectAfterLinkFailure(filer); });
  } catch (const std::exception&) {
    Link->Filer().MarkLinkDown();
    SetStatus("Disconnected");
  }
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
  if (Link && !Link->Busy()) Link->Filer().MarkLinkDown();
  SetNormalCursor();
  AbortButton->hide();
}

// ---- Link commands ----

void TParlane::btnConnectClick() {
  if (transfer_running_) return;
  SetWaitCursor();
  SetStatus("Connecting...");
  if (!Link->Filer().IsConnected()) {
    try {
      Link->Run([](filer::TFiler& filer) { filer.Connect(kConnectPortNumber); });
    } catch (const filer::EFilerException&) {
      // A port that cannot be opened or configured: no box, the window stays as it was.
      SetStatus("Disconnected");
      SetNormalCursor();
      return;
    }
  }
  SetStatus("Connected");
  remote_->UpdateCaption("");
  remote_->ShowDriveList();
  SetMessage("");
  SetNormalCursor();
}

void TParlane::btnHangupClick() {
  if (transfer_running_) return;
  SetWaitCursor();
  SetStatus("Disconnecting...");
  Link->Run([](filer::TFiler& filer) { filer.Hangup(); });
  SetStatus("Disconnected");
  remote_->UpdateCaption("");
  SetNormalCursor();
}

void TParlane::btnExitClick() {
  if (transfer_running_) return copy_->AskToStopAndQuit();
  // Only posted: the loop ends when it next gets control, and the forms are destroyed
  // after it.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { TApplication::Quit(0); }, Qt::QueuedConnection);
}

void TParlane::Exit1Click() { btnExitClick(); }

void TParlane::QuitOnSignal(int signal_number) {
  if (QuitRequested) return;
  QuitRequested = true;
  // A copy stops at once (its incomplete file removed); the loop ends after it.
  if (Link) Link->Abort();
  TApplication::Quit(128 + signal_number);
}
