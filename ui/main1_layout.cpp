// The main window's components, placed as the form lays them out, its menus, and the
// wiring of every event to its handler.
#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QStyle>
#include <algorithm>
#include <functional>
#include <type_traits>

#include "application.h"
#include "main1.h"
#include "transfer_lock.h"

namespace {

// A full 8.3 name of letters of average width: eight, a dot and three more.
constexpr const char* kWidestDosName = "DDDDDDDD.DDD";
// The side of the images beside the rows of the lists.
constexpr int kRowImageSide = 16;
// Room the view takes around a cell's image and text.
constexpr int kNameCellPadding = 20;
// The progress bar's width in the status bar.
constexpr int kProgressBarWidth = 160;

// Wide enough for a whole 8.3 name beside the row's image, and never narrower than 110.
int NameColumnWidth(const QTreeWidget* list) {
  // Reads the list's icon size, so setIconSize has to come first. With 16 for the image and 20 for
  // padding, a name text of 90 pixels gives 126; one of 60 gives 96, which is raised to 110.
  return std::max(110, list->fontMetrics().horizontalAdvance(kWidestDosName) +
                           list->iconSize().width() + kNameCellPadding);
}

// W needs a constructor that can take just the parent, which then owns the widget. The position
// counts in pixels from the parent's top left corner, so a button made on ToolBar1 is placed
// within the tool bar.
template <typename W>
W* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* w = new W(parent);
  w->setObjectName(name);
  w->setGeometry(left, top, width, height);
  return w;
}

QFrame* MakeBevel(QWidget* parent, const char* name, QRect place, QFrame::Shadow shadow) {
  auto* bevel = Make<QFrame>(parent, name, place.x(), place.y(), place.width(), place.height());
  bevel->setFrameStyle(QFrame::Panel | shadow);
  bevel->setLineWidth(1);
  return bevel;
}

// Only the left edge varies. At top 8 and 25 high, a button sits centred in the 41-pixel tool bar:
// 8 above and 8 below.
QToolButton* MakeSpeedButton(QWidget* parent, const char* name, int left, const QIcon& glyph,
                             const char* hint) {
  auto* button = Make<QToolButton>(parent, name, left, 8, 25, 25);
  button->setIcon(glyph);
  button->setAutoRaise(true);
  button->setToolTip(hint);
  // Tool buttons are clicked, never tabbed to: a Space typed at start-up must not quit.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QPushButton* MakeButton(QWidget* parent, const char* name, QRect place, const char* caption,
                        const char* hint) {
  auto* button =
      Make<QPushButton>(parent, name, place.x(), place.y(), place.width(), place.height());
  button->setText(caption);
  button->setToolTip(hint);
  return button;
}

QAction* MakeAction(QMenu* menu, const char* name, const char* caption) {
  auto* action = menu->addAction(caption);
  action->setObjectName(name);
  return action;
}

QAction* MakeSeparator(QMenu* menu, const char* name) {
  auto* action = menu->addSeparator();
  action->setObjectName(name);
  return action;
}

// Runs a function on every double-click inside a widget: the remote pane answers a
// double-click anywhere in it, also below its last row, and acts on the selection.
class DoubleClickFilter : public QObject {
 public:
  DoubleClickFilter(QObject* parent, std::function<void()> fn)
      : QObject(parent), fn_(std::move(fn)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The double-click is taken here: the view would otherwise treat it as a press on the
    // refilled list and select the row that now lies under the mouse.
    if (event->type() == QEvent::MouseButtonDblClick) {
      fn_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> fn_;
};

}  // namespace

// Places the panels by fixed coordinates on a form 642 pixels wide: the local panel from 0 to 297,
// the copy buttons between, the remote panel from 344 to 641, the status bar below from 367. It
// must run before CreateKeys and ConnectHandlers, which use the widgets made here.
void TParlane::CreateComponents() {
  auto* client = new QWidget(this);
  client->setObjectName("Client");
  setCentralWidget(client);
  QStyle* st = style();

  ToolBar1 = Make<QFrame>(client, "ToolBar1", 0, 0, 642, 41);
  static_cast<QFrame*>(ToolBar1)->setFrameStyle(QFrame::Panel | QFrame::Raised);
  btnExit = MakeSpeedButton(ToolBar1, "btnExit", 8, st->standardIcon(QStyle::SP_DialogCloseButton),
                            "Exit");
  btnConnect = MakeSpeedButton(ToolBar1, "btnConnect", 48,
                               st->standardIcon(QStyle::SP_DialogYesButton), "Connect");
  btnHangup = MakeSpeedButton(ToolBar1, "btnHangup", 72,
                              st->standardIcon(QStyle::SP_DialogNoButton), "Hangup");
  btnProperties =
      MakeSpeedButton(ToolBar1, "btnProperties", 112,
                      st->standardIcon(QStyle::SP_FileDialogDetailedView), "Properties");
  btnSync = MakeSpeedButton(ToolBar1, "btnSync", 136, st->standardIcon(QStyle::SP_BrowserReload),
                            "Synchronise");
  AbortButton = MakeButton(ToolBar1, "AbortButton", {280, 8, 81, 25}, "Abort", "Abort transfer");
  AbortButton->setIcon(st->standardIcon(QStyle::SP_BrowserStop));
  // Hidden until a copy runs: RunCopy hands the button to a ShownWhile for as long as the plan is
  // carried out.
  AbortButton->hide();

  // Siblings made later lie on top, so each bevel comes before the labels, lists and buttons
  // inside it; made after them it would cover them and take their mouse clicks.
  Bevel1 = MakeBevel(client, "Bevel1", {0, 48, 297, 313}, QFrame::Raised);
  Bevel2 = MakeBevel(client, "Bevel2", {2, 50, 293, 21}, QFrame::Sunken);
  Label1 = new QLabel("Local directory:", client);
  Label1->setObjectName("Label1");
  Label1->move(8, 54);
  Label1->adjustSize();
  LocalDir = Make<TDirectoryListBox>(client, "LocalDir", 8, 80, 129, 217);
  LocalDrives = Make<TDriveComboBox>(client, "LocalDrives", 8, 304, 129, 21);
  LocalFiles = Make<TFileListBox>(client, "LocalFiles", 144, 80, 145, 241);
  // With this policy the list only sends customContextMenuRequested; ConnectHandlers answers it by
  // opening LocalMenu.
  LocalFiles->setContextMenuPolicy(Qt::CustomContextMenu);
  for (QAbstractItemView* list :
       {static_cast<QAbstractItemView*>(LocalDir), static_cast<QAbstractItemView*>(LocalFiles)})
    list->setIconSize(QSize(kRowImageSide, kRowImageSide));
  LocalFiles->setColumnWidth(TFileListBox::colName, NameColumnWidth(LocalFiles));
  LocalFiles->setColumnWidth(TFileListBox::colSize, 60);
  // The sample has the length of a date with a time, sixteen characters, so the column follows the
  // font in use instead of a fixed pixel width.
  LocalFiles->setColumnWidth(
      TFileListBox::colDate,
      LocalFiles->fontMetrics().horizontalAdvance("8888-88-88 88:88") + kNameCellPadding);
  btnNewLocal =
      MakeButton(client, "btnNewLocal", {8, 328, 75, 25}, "&New Dir...", "Make new directory");
  btnRenLocal =
      MakeButton(client, "btnRenLocal", {144, 328, 73, 25}, "&Rename...", "Rename local file");
  btnDelLocal =
      MakeButton(client, "btnDelLocal", {224, 328, 65, 25}, "&Delete...", "Delete local file(s)");

  btn2Remote = MakeButton(client, "btn2Remote", {304, 160, 33, 25}, "", "Copy to remote drive");
  btn2Remote->setIcon(st->standardIcon(QStyle::SP_ArrowRight));
  btn2Local = MakeButton(client, "btn2Local", {304, 216, 33, 25}, "", "Copy to local drive");
  btn2Local->setIcon(st->standardIcon(QStyle::SP_ArrowLeft));

  Bevel3 = MakeBevel(client, "Bevel3", {344, 48, 297, 313}, QFrame::Raised);
  Bevel4 = MakeBevel(client, "Bevel4", {346, 50, 293, 21}, QFrame::Sunken);
  Label2 = new QLabel("Remote directory:", client);
  Label2->setObjectName("Label2");
  Label2->move(352, 54);
  Label2->adjustSize();
  LocalPathLabel = new QLabel(client);
  LocalPathLabel->setObjectName("LocalPathLabel");
  RemotePathLabel = new QLabel(client);
  RemotePathLabel->setObjectName("RemotePathLabel");
  for (QLabel* path : {LocalPathLabel, RemotePathLabel}) {
    QFont bold = path->font();
    bold.setBold(true);
    path->setFont(bold);
  }
  RemoteFiles = Make<QTreeWidget>(client, "RemoteFiles", 352, 80, 281, 241);
  RemoteFiles->setColumnCount(4);
  RemoteFiles->setHeaderLabels({"Name", "Size", "Date", "HSRA"});
  // These widths sum to 275, inside the list's 281. The 110 of the name column is a start value
  // that NameColumnWidth replaces below, never with less; a wider name column can make the list
  // scroll sideways.
  for (auto [column, width] : {std::pair{0, 110}, {1, 50}, {2, 70}, {3, 45}})
    RemoteFiles->setColumnWidth(column, width);
  RemoteFiles->setIconSize(QSize(kRowImageSide, kRowImageSide));
  // The name column holds a whole 8.3 name (twelve characters) beside its image.
  RemoteFiles->setColumnWidth(0, NameColumnWidth(RemoteFiles));
  RemoteFiles->header()->setSectionsMovable(false);
  RemoteFiles->header()->setStretchLastSection(false);
  RemoteFiles->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  RemoteFiles->setRootIsDecorated(false);
  RemoteFiles->setItemsExpandable(false);
  // With sorting on, Qt would reorder the rows itself; here a click on the header goes to
  // SortRemoteBy instead (see CreateKeys).
  RemoteFiles->setSortingEnabled(false);
  // Lets Qt measure one row and use its height for the rest, which is right only while all rows
  // have the same height.
  RemoteFiles->setUniformRowHeights(true);
  RemoteFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  RemoteFiles->setContextMenuPolicy(Qt::CustomContextMenu);

  btnNewRemote =
      MakeButton(client, "btnNewRemote", {352, 328, 75, 25}, "N&ew Dir...", "Make new directory");
  btnDelRemote =
      MakeButton(client, "btnDelRemote", {432, 328, 75, 25}, "De&lete...", "Delete remote file(s)");
  btnRMDirRemote = MakeButton(client, "btnRMDirRemote", {512, 328, 73, 25}, "R&mDir...",
                              "Remove remote directory");

  // The status bar is a child of the client at a fixed place and is not given to setStatusBar.
  // Reach it through Status: calling the window's own statusBar() would create a second one.
  Status = Make<QStatusBar>(client, "Status", 0, 367, 642, 19);
  Status->setSizeGripEnabled(false);
  Status->setToolTip("Connection status information");
  StatusPanel0 = new QLabel(Status);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel0->setFixedWidth(120);
  StatusPanel0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusPanel1 = new QLabel(Status);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Status->addWidget(StatusPanel0);
  Status->addWidget(StatusPanel1, 1);

  // The bar takes the right-hand part of the status bar while it is shown, and the
  // message panel gives way beside it instead of lying under it.
  ProgressBar = new QProgressBar(Status);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setFixedSize(kProgressBarWidth, 15);
  // TransferProgress sets a percentage clamped to 0 through 100, which this range matches. It also
  // shows and hides the bar.
  ProgressBar->setRange(0, 100);
  ProgressBar->setTextVisible(false);
  Status->addPermanentWidget(ProgressBar);
  ProgressBar->hide();

  // Each call puts its second widget right after its first, so the calls run from the front of the
  // chain to its end. To add a control between two others, replace their call by two. Qt passes
  // over AbortButton while it is hidden. A plain Tab inside the two file lists does not follow
  // this chain, as the filters of CreateKeys take it.
  setTabOrder(LocalDir, LocalDrives);
  setTabOrder(LocalDrives, LocalFiles);
  setTabOrder(LocalFiles, btnNewLocal);
  setTabOrder(btnNewLocal, btnRenLocal);
  setTabOrder(btnRenLocal, btnDelLocal);
  setTabOrder(btnDelLocal, btn2Remote);
  setTabOrder(btn2Remote, btn2Local);
  setTabOrder(btn2Local, btnNewRemote);
  setTabOrder(btnNewRemote, btnDelRemote);
  setTabOrder(btnDelRemote, AbortButton);
  setTabOrder(AbortButton, RemoteFiles);
  setTabOrder(RemoteFiles, btnRMDirRemote);
  LocalDir->setFocus();

  // Counts from the window's creation, before FormCreate runs; ticks once (the splash).
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // In milliseconds, so ten seconds. The timer is a repeating one; what keeps it to one tick is
  // that Timer1Timer stops it.
  Timer1->setInterval(10000);
  Timer1->start();
}

// Only builds the menus; ConnectHandlers gives the actions their commands. It has to run before
// CreateKeys, which uses Exit1, and before CreateViewMenu, which inserts its menu in front of
// Help1.
void TParlane::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");

  File1 = bar->addMenu("&File");
  File1->setObjectName("File1");
  SaveSettings1 = MakeAction(File1, "SaveSettings1", "Save &Settings");
  MakeSeparator(File1, "N3");
  Exit1 = MakeAction(File1, "Exit1", "E&xit");

  Communications1 = bar->addMenu("&Communications");
  Communications1->setObjectName("Communications1");
  Connect1 = MakeAction(Communications1, "Connect1", "&Connect");
  Connect1->setShortcut(Qt::Key_F10);
  Parameters1 = MakeAction(Communications1, "Parameters1", "Propertie&s...");
  MakeSeparator(Communications1, "N1");
  Hangup1 = MakeAction(Communications1, "Hangup1", "&Hangup");
  Synchronise1 = MakeAction(Communications1, "Synchronise1", "S&ynchronise...");

  Help1 = bar->addMenu("&Help");
  Help1->setObjectName("Help1");
  HelpContents1 = MakeAction(Help1, "HelpContents1", "&Help");
  HelpContents1->setShortcut(Qt::Key_F1);
  MakeSeparator(Help1, "N2");
  About1 = MakeAction(Help1, "About1", "&About...");

  RemoteMenu = new QMenu(this);
  RemoteMenu->setObjectName("RemoteMenu");
  Details1 = MakeAction(RemoteMenu, "Details1", "Details");
  SmallIcons1 = MakeAction(RemoteMenu, "SmallIcons1", "Small Icons");
  // A QActionGroup is exclusive unless told otherwise, so checking one of the two views unchecks
  // the other.
  auto* views = new QActionGroup(this);
  for (QAction* a : {Details1, SmallIcons1}) {
    a->setCheckable(true);
    views->addAction(a);
  }
  // setChecked sends toggled, not triggered, so this only sets the mark: Details1Click does not
  // run and ShowDetails is not called.
  Details1->setChecked(true);
  MakeSeparator(RemoteMenu, "N5");
  ChangeDirectory1 = MakeAction(RemoteMenu, "ChangeDirectory1", "Change Directory");
  CopyFilestoLocalDrive1 =
      MakeAction(RemoteMenu, "CopyFilestoLocalDrive1", "Copy Files to Local Drive");
  CopyFilestoRemoteDrive1 =
      MakeAction(RemoteMenu, "CopyFilestoRemoteDrive1", "Copy Files to Remote Drive");
  CopyDirectorytoPalmtop1 =
      MakeAction(RemoteMenu, "CopyDirectorytoPalmtop1", "Copy Directory to Palmtop");
  MakeSeparator(RemoteMenu, "N4");
  Delete1 = MakeAction(RemoteMenu, "Delete1", "Delete...");
  NewDirectory1 = MakeAction(RemoteMenu, "NewDirectory1", "New Directory...");

  // The copy commands appear in both context menus as separate actions with the same handlers,
  // while Delete1 deletes on the palmtop and Delete2 on the local side.
  LocalMenu = new QMenu(this);
  LocalMenu->setObjectName("LocalMenu");
  Delete2 = MakeAction(LocalMenu, "Delete2", "Delete...");
  Rename1 = MakeAction(LocalMenu, "Rename1", "Rename...");
  MakeSeparator(LocalMenu, "N6");
  CopyFilestoRemoteDrive2 =
      MakeAction(LocalMenu, "CopyFilestoRemoteDrive2", "Copy Files to Remote Drive");
  CopyFilestoLocalDrive2 =
      MakeAction(LocalMenu, "CopyFilestoLocalDrive2", "Copy Files to Local Drive");
  CopyDirectorytoPalmtop2 =
      MakeAction(LocalMenu, "CopyDirectorytoPalmtop2", "Copy Directory to Palmtop");
}

// Commands from buttons, menus, keys and drops onto the local pane come through here.
// RestorePaneFocus is called after the handler and only while link_holds_ is zero; otherwise the
// focus stays where it is.
void TParlane::Run(const std::function<void()>& handler) {
  TApplication::Guard(handler);
  // After the command and any question it asked, the keyboard is on the pane it was on.
  if (link_holds_ == 0) RestorePaneFocus();
}

// Uses the widgets and actions, so CreateComponents and CreateMenus come first. remote_, local_
// and copy_ are read only when a signal arrives, not when it is connected.
void TParlane::ConnectHandlers() {
  // A handler of the window's own, or of a part (TRemotePane::btnDelRemoteClick...).
  auto on = [this](auto* sender, auto signal, auto handler) {
    // The lambda takes no arguments, so Qt drops the checked flag that clicked and triggered send.
    // The window is the context object, so the connection ends with it.
    connect(sender, signal, this, [this, handler] {
      Run([this, handler] {
        // The branch is chosen at compile time from the handler's exact type:
        // &TCopyController::btn2LocalClick matches the third test and is called on copy_. A type
        // that matches none of the three is taken as the window's own, so a handler of another
        // class, or a const one of a part, does not compile until it gets a branch.
        if constexpr (std::is_same_v<decltype(handler), void (TRemotePane::*)()>) {
          (remote_->*handler)();
        } else if constexpr (std::is_same_v<decltype(handler), void (TLocalPane::*)()>) {
          (local_->*handler)();
        } else if constexpr (std::is_same_v<decltype(handler), void (TCopyController::*)()>) {
          (copy_->*handler)();
        } else {
          (this->*handler)();
        }
      });
    });
  };
  on(btnExit, &QToolButton::clicked, &TParlane::btnExitClick);
  on(btnConnect, &QToolButton::clicked, &TParlane::btnConnectClick);
  on(btnHangup, &QToolButton::clicked, &TParlane::btnHangupClick);
  on(btnProperties, &QToolButton::clicked, &TParlane::btnPropertiesClick);
  on(AbortButton, &QPushButton::clicked, &TCopyController::AbortButtonClick);
  on(btnNewLocal, &QPushButton::clicked, &TLocalPane::btnNewLocalClick);
  on(btnRenLocal, &QPushButton::clicked, &TLocalPane::btnRenLocalClick);
  on(btnDelLocal, &QPushButton::clicked, &TLocalPane::btnDelLocalClick);
  on(btn2Remote, &QPushButton::clicked, &TCopyController::btn2RemoteClick);
  on(btn2Local, &QPushButton::clicked, &TCopyController::btn2LocalClick);
  on(btnNewRemote, &QPushButton::clicked, &TRemotePane::btnNewRemoteClick);
  on(btnDelRemote, &QPushButton::clicked, &TRemotePane::btnDelRemoteClick);
  on(btnRMDirRemote, &QPushButton::clicked, &TRemotePane::btnRMDirRemoteClick);
  // Mouse events reach the viewport and not the list around it, so the filter has to sit there; on
  // the list itself it would see no double-click on the rows.
  RemoteFiles->viewport()->installEventFilter(
      new DoubleClickFilter(this, [this] { Run([this] { remote_->RemoteFilesDblClick(); }); }));
  on(Timer1, &QTimer::timeout, &TParlane::Timer1Timer);

  on(SaveSettings1, &QAction::triggered, &TParlane::SaveSettings1Click);
  on(Exit1, &QAction::triggered, &TParlane::Exit1Click);
  on(Connect1, &QAction::triggered, &TParlane::btnConnectClick);
  on(Parameters1, &QAction::triggered, &TParlane::btnPropertiesClick);
  on(Hangup1, &QAction::triggered, &TParlane::btnHangupClick);
  on(Synchronise1, &QAction::triggered, &TParlane::Synchronise1Click);
  on(btnSync, &QToolButton::clicked, &TParlane::Synchronise1Click);
  on(HelpContents1, &QAction::triggered, &TParlane::HelpContents1Click);
  on(About1, &QAction::triggered, &TParlane::About1Click);

  on(Details1, &QAction::triggered, &TParlane::Details1Click);
  on(SmallIcons1, &QAction::triggered, &TParlane::SmallIcons1Click);
  on(ChangeDirectory1, &QAction::triggered, &TRemotePane::RemoteFilesDblClick);
  on(CopyFilestoLocalDrive1, &QAction::triggered, &TCopyController::btn2LocalClick);
  on(CopyFilestoRemoteDrive1, &QAction::triggered, &TCopyController::btn2RemoteClick);
  on(Delete1, &QAction::triggered, &TRemotePane::btnDelRemoteClick);
  on(NewDirectory1, &QAction::triggered, &TRemotePane::btnNewRemoteClick);

  on(Delete2, &QAction::triggered, &TLocalPane::btnDelLocalClick);
  on(Rename1, &QAction::triggered, &TLocalPane::btnRenLocalClick);
  on(CopyFilestoRemoteDrive2, &QAction::triggered, &TCopyController::btn2RemoteClick);
  on(CopyFilestoLocalDrive2, &QAction::triggered, &TCopyController::btn2LocalClick);
  on(CopyDirectorytoPalmtop1, &QAction::triggered, &TCopyController::CopyDirectoryToPalmtopClick);
  on(CopyDirectorytoPalmtop2, &QAction::triggered, &TCopyController::CopyDirectoryToPalmtopClick);

  // Connected without Run, so a change of directory does not by itself call RestorePaneFocus.
  connect(LocalDir, &TDirectoryListBox::DirectoryChanged, this, [this] { ShowPaths(); });
  // For a scroll area Qt gives the point in the viewport's coordinates, so the viewport maps it to
  // the screen; mapping through the list would put the menu off by the header's height. popup
  // returns at once, and the chosen action comes in later through its own signal.
  connect(RemoteFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    RemoteMenu->popup(RemoteFiles->viewport()->mapToGlobal(at));
  });
  connect(LocalFiles, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { LocalMenu->popup(LocalFiles->viewport()->mapToGlobal(at)); });
}
