// The main window: the frame (tool bar, menus, status bar, layout, settings) over its parts:
// the local pane (TLocalPane), the remote pane (TRemotePane), the copies (TCopyController)
// and the owner of the link (TLinkWorker). The frame's own implementation is split by
// concern: start-up and link commands (main1.cpp), components and wiring (main1_layout.cpp),
// size (main1_resize.cpp), keys and View menu (main1_keys.cpp), settings
// (main1_settings.cpp), about box and help (main1_about.cpp), drag and drop
// (main1_drop.cpp), synchronising (main1_sync.cpp).
#pragma once

#include <QAction>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "copy_controller.h"
#include "filer.h"
#include "link_worker.h"
#include "local_pane.h"
#include "remote_pane.h"
#include "trace.h"
#include "window_frame.h"

struct TTransferRecord;
class TTransferLog;

class TIniFile;
class TIniText;
class TQuitSignals;

// The handle between the two panes: dragging it reports where its left edge should go.
class TPaneSplitter : public QWidget {
 public:
  explicit TPaneSplitter(QWidget* parent);
  std::function<void(int left)> OnDrag;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  qreal grab_ = 0;
};

// The window's settings as Parlane.ini keeps them ([Settings], [DebugSettings] and the
// splitter of [Window]); the properties dialog changes them.
struct TWindowSettings {
  // The speed a missing or bad setting gives: 38400 bit/s.
  static constexpr int32_t kDefaultBaudIndex = 5;
  bool SaveOnExit = true;
  bool AutoConnect = false;
  int32_t PortIndex = 0;
  int32_t BaudIndex = kDefaultBaudIndex;
  // The Drive setting as read: on this platform it selects nothing and is written back
  // unchanged.
  std::string StoredDrive = "C";
  // The link's trace file ([DebugSettings] DebugFileName); debug mode is the link's
  // Tracing().
  std::string DebugFileName = filer::DefaultDebugFileName();
  // [DebugSettings] DebugMode as read: the trace is started once the settings are read.
  bool TraceAtStart = false;
  // The left pane's share of the extra width, in thousandths.
  int SplitShare = 500;
};

class TParlane : public QMainWindow, public TWindowFrame {
  Q_OBJECT
 public:
  static constexpr int32_t kDefaultBaudIndex = TWindowSettings::kDefaultBaudIndex;
  // Builds the components and runs FormCreate. The window is not shown.
  explicit TParlane(QWidget* parent = nullptr);
  // Runs FormDestroy.
  ~TParlane() override;

  // ---- Operations other parts of the window call ----

  // The link state into the first status panel, the message into the second; both repaint
  // the status bar at once.
  void SetStatus(const QString& text) override;
  void SetMessage(const QString& text) override;
  QString StatusText() const;
  QString MessageText() const override;
  // The hourglass while a command waits, and the arrow again.
  void SetWaitCursor() override;
  void SetNormalCursor() override;

  // Shows a modal box with the given caption, text and icon and waits for OK (tests see
  // it through TApplication::MessageBoxHook instead).
  void ShowMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon) override;

  // The general error handler: error box with message + ".", progress bar hidden,
  // "Disconnected", link marked down, normal cursor, Abort button hidden.
  void AppOnException(const QString& message);

  // ---- For the parts and the dialogs ----
  // Exit: the program ends once control is back in the loop (during a copy it asks first).
  void btnExitClick() override;
  // SIGTERM, SIGHUP or SIGINT: a running copy or read stops at its next abort poll (a
  // partly received file is removed), and the program ends with 128 + the signal's number
  // as Exit ends it (the link hung up, the settings saved when SaveOnExit is set).
  void QuitOnSignal(int signal_number);
  // Both panes read again after a command that changed both sides (a sync).
  void ReadPanesAgain();
  // For the sync dialog, which copies as the copy commands do: one row of the transfer
  // log; the link put right after Abort ended a wait inside a block; the Retries setting.
  void LogTransfer(const TTransferRecord& record);
  void ResetLinkAfterCopyStop(const QString& shown);
  int32_t Retries() const;
  // True while a copy holds the link: other commands refuse to start and the window
  // refuses to close (the close box as Exit). Set for the length of a TransferLock.
  bool TransferRunning() const override { return transfer_running_; }
  void SetTransferRunning(bool running) override { transfer_running_ = running; }
  // Holds (true) or releases (false) the commands that need the link; holds nest. When
  // the last hold ends, the focus is back on the pane that had it.
  void HoldLinkCommands(bool hold) override;
  // True while a command or a job holds the link: link commands refuse to start.
  bool LinkHeld() const override;
  // After Abort ended a wait in the middle of an exchange: the link is connected afresh,
  // or shown as down when the palmtop does not answer.
  void RecoverAfterStop() override;
  // The close asked for during a copy, now that the copy has ended.
  void QuitIfAsked() override;
  // The owner of the link: the TFiler on a thread of its own.
  TLinkWorker& LinkWorker() { return *Link; }
  const TLinkWorker& LinkWorker() const { return *Link; }
  // The settings the window reads at start-up and saves (File > Save Settings, at exit).
  TWindowSettings& Settings() { return settings_; }
  const TWindowSettings& Settings() const { return settings_; }

  // Where the properties dialog looks for serial devices (tests give a folder of their own).
  static inline std::string DeviceRoot = "/dev";
  // Device paths COM1..COM4 get before the [Ports] section of the settings file is read.
  // Tests point them at a pseudo-terminal so that no real serial port is ever opened.
  static inline std::array<std::string, 4> PortDeviceDefaults = {"/dev/ttyS0", "/dev/ttyS1",
                                                                 "/dev/ttyS2", "/dev/ttyS3"};
  // The settings file's full path: "Parlane.ini" in the per-user configuration directory.
  static QString IniFilePath();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // ---- Start-up, shut-down and the link commands (main1.cpp) ----
  void FormCreate();
  void FormShow();
  void FormDestroy();
  void btnConnectClick();
  void btnHangupClick();
  void Exit1Click();

  // ---- Size and layout (main1_resize.cpp) ----
  // Places every component for the client area's size: the form's layout at the smallest
  // size, the extra width shared between the panes as SplitShare says, the extra height
  // to the lists.
  void LayOutClient();
  // The left pane's part of the width beyond the smallest size.
  int LeftPaneExtra() const;
  // The current local and remote paths above the lists, shortened from the left to fit.
  void ShowPaths();
  // The [Window] section: place, size and splitter; a missing or bad value gives the
  // form's own layout.
  void ReadWindowSettings(const TIniText& ini);
  void SaveWindowSettings(TIniText& ini);

  // ---- Keys, View menu and sorting (main1_keys.cpp) ----
  // F5 copies the selection to the other side, F7 makes a directory and Delete or F8
  // deletes on the side that has the focus.
  void CopyKeyPress();
  void NewDirKeyPress();
  void DeleteKeyPress();
  bool RemoteSideFocused() const;
  // Runs remote when the remote pane has the focus, else local.
  void OnFocusedSide(const std::function<void()>& remote, const std::function<void()>& local);
  // View > Refresh (Ctrl+R): both panes read again.
  void Refresh1Click();

  // ---- Settings and properties (main1_settings.cpp) ----
  void ReadSettings();
  void SaveSettings1Click();
  void btnPropertiesClick();

  // ---- About box, splash and help (main1_about.cpp) ----
  void Timer1Timer();
  void About1Click();
  void HelpContents1Click();

  // ---- Synchronising (main1_sync.cpp) ----
  // Opens the Synchronise dialog for the local directory and the remote directory shown.
  void Synchronise1Click();

  // ---- Keys and focus (main1_keys.cpp, main1.cpp) ----
  // View > Details and View > Small Icons of the remote pane's menu.
  void Details1Click();
  void SmallIcons1Click();
  // Drags from either list and drops onto the other (main1_drop.cpp).
  void InstallDragAndDrop();
  // The pane that last had the keyboard focus, focused again with a visible current row.
  void RestorePaneFocus();
  // F2: rename on the local pane; the palmtop has none.
  void RenameKeyPress();
  // Selects the current row of list when no row is selected: a key acts on it.
  static void SelectCurrentIfNone(QAbstractItemView* list);
  // Tab: the focus to list, with a visible current row.
  static void FocusPane(QAbstractItemView* list);

  // ---- Fields ----
  std::unique_ptr<TLinkWorker> Link;
  std::unique_ptr<TIniFile> Ini;
  std::unique_ptr<TQuitSignals> QuitSignals;
  TWindowSettings settings_;
  bool QuitRequested = false;
  bool transfer_running_ = false;
  // Where the help pages start: the contents page shipped inside the program.
  QString HelpFile;

  // ---- Components (objectName = the member's name) ----
  QWidget* ToolBar1 = nullptr;
  QToolButton* btnExit = nullptr;
  QToolButton* btnConnect = nullptr;
  QToolButton* btnHangup = nullptr;
  QToolButton* btnProperties = nullptr;
  QToolButton* btnSync = nullptr;
  QPushButton* AbortButton = nullptr;
  QFrame* Bevel1 = nullptr;
  QFrame* Bevel2 = nullptr;
  QFrame* Bevel3 = nullptr;
  QFrame* Bevel4 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* LocalPathLabel = nullptr;   // the local directory, beside Label1
  QLabel* RemotePathLabel = nullptr;  // the remote directory, beside Label2
  TPaneSplitter* Splitter1 = nullptr;
  TDirectoryListBox* LocalDir = nullptr;
  TDriveComboBox* LocalDrives = nullptr;
  TFileListBox* LocalFiles = nullptr;
  QPushButton* btnNewLocal = nullptr;
  QPushButton* btnRenLocal = nullptr;
  QPushButton* btnDelLocal = nullptr;
  QPushButton* btn2Remote = nullptr;
  QPushButton* btn2Local = nullptr;
  QTreeWidget* RemoteFiles = nullptr;
  QPushButton* btnNewRemote = nullptr;
  QPushButton* btnDelRemote = nullptr;
  QPushButton* btnRMDirRemote = nullptr;
  QStatusBar* Status = nullptr;
  QLabel* StatusPanel0 = nullptr;  // link state, 120 px
  QLabel* StatusPanel1 = nullptr;  // messages
  QProgressBar* ProgressBar = nullptr;
  QTimer* Timer1 = nullptr;

  QMenu* File1 = nullptr;
  QAction* SaveSettings1 = nullptr;
  QAction* Exit1 = nullptr;
  QMenu* Communications1 = nullptr;
  QAction* Connect1 = nullptr;
  QAction* Parameters1 = nullptr;
  QAction* Hangup1 = nullptr;
  QAction* Synchronise1 = nullptr;
  QMenu* View1 = nullptr;
  QAction* Refresh1 = nullptr;
  QAction* TransferLog1 = nullptr;
  TTransferLog* TransferLogPanel = nullptr;
  QAction* KeyCopy = nullptr;
  QAction* KeyNewDir = nullptr;
  QAction* KeyDelete = nullptr;
  QAction* KeyRename = nullptr;
  QMenu* Help1 = nullptr;
  QAction* HelpContents1 = nullptr;
  QAction* About1 = nullptr;

  QMenu* RemoteMenu = nullptr;
  QAction* Details1 = nullptr;
  QAction* SmallIcons1 = nullptr;
  QAction* ChangeDirectory1 = nullptr;
  QAction* CopyFilestoLocalDrive1 = nullptr;
  QAction* CopyFilestoRemoteDrive1 = nullptr;
  QAction* Delete1 = nullptr;
  QAction* NewDirectory1 = nullptr;

  QMenu* LocalMenu = nullptr;
  QAction* Delete2 = nullptr;
  QAction* Rename1 = nullptr;
  QAction* CopyFilestoRemoteDrive2 = nullptr;
  QAction* CopyFilestoLocalDrive2 = nullptr;
  QAction* CopyDirectorytoPalmtop1 = nullptr;
  QAction* CopyDirectorytoPalmtop2 = nullptr;

  void CreateComponents();
  void InstallLayout();
  void CreateKeys();
  void CreateViewMenu();
  void CreateMenus();
  void ConnectHandlers();
  void OpenTraceFile();
  void ApplyPortSettings();
  // Runs a handler as an event of the window would: an exception goes to AppOnException.
  void Run(const std::function<void()>& handler);
  // Marks the controls and actions that start an exchange with the palmtop.
  void MarkLinkCommands();
  bool form_shown_ = false;
  int link_holds_ = 0;
  QPointer<QWidget> focus_pane_;  // LocalDir, LocalFiles or RemoteFiles
  // The palmtop's drives and directories (over RemoteFiles).
  TRemotePane* remote_ = nullptr;
  // This computer's directory and files (over LocalDir, LocalDrives and LocalFiles).
  TLocalPane* local_ = nullptr;
  // The copies, their progress and Abort.
  TCopyController* copy_ = nullptr;
};
