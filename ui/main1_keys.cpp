// The main window's keys (commander conventions) and its View menu.
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <algorithm>
#include <functional>

#include "application.h"
#include "main1.h"
#include "row_order.h"
#include "transfer_lock.h"
#include "transfer_log.h"

namespace {

// Hands the plain keys of a widget to fn; the keys fn takes do not reach the widget.
class KeyFilter : public QObject {
 public:
  KeyFilter(QObject* parent, std::function<bool(int key)> fn)
      : QObject(parent), fn_(std::move(fn)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Qt marks the keypad's Enter with KeypadModifier, so that flag is masked out and the key
      // still counts as plain. With Shift, Ctrl or Alt held the test fails before fn_ is called
      // and the widget gets the key: Ctrl+Backspace does not go up a directory.
      if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && fn_(key->key()))
        return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<bool(int key)> fn_;
};

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

// Uses the lists from CreateComponents and Exit1 from CreateMenus, so both must have run before
// it.
void TParlane::CreateKeys() {
  auto key = [this](const char* name, const QList<QKeySequence>& keys,
                    void (TParlane::*handler)()) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this,
            [this, handler] { Run([this, handler] { (this->*handler)(); }); });
    return action;
  };
  KeyCopy = key("KeyCopy", {Qt::Key_F5}, &TParlane::CopyKeyPress);
  KeyNewDir = key("KeyNewDir", {Qt::Key_F7}, &TParlane::NewDirKeyPress);
  KeyDelete = key("KeyDelete", {Qt::Key_Delete, Qt::Key_F8}, &TParlane::DeleteKeyPress);
  KeyRename = key("KeyRename", {Qt::Key_F2}, &TParlane::RenameKeyPress);
  Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

  // Enter opens, Backspace goes up, in whichever pane has the focus; Tab goes from one
  // file list to the other.
  RemoteFiles->installEventFilter(new KeyFilter(this, [this](int k) {
    if (IsEnter(k)) {
      SelectCurrentIfNone(RemoteFiles);
      Run([this] { remote_->RemoteFilesDblClick(); });
    }
    if (k == Qt::Key_Backspace) Run([this] { remote_->RemoteUpClick(); });
    if (k == Qt::Key_Tab) FocusPane(LocalFiles);
    // A handled key must be reported as taken: a Tab let through would make Qt move the focus once
    // more, along the tab order, away from the list FocusPane has just chosen.
    return IsEnter(k) || k == Qt::Key_Backspace || k == Qt::Key_Tab;
  }));
  LocalFiles->installEventFilter(new KeyFilter(this, [this](int k) {
    if (k == Qt::Key_Tab) FocusPane(RemoteFiles);
    return k == Qt::Key_Tab;
  }));
  // LocalFiles now has two filters. Qt asks the one installed last first; it declines Tab, which
  // then reaches the earlier filter.
  for (QWidget* local : {static_cast<QWidget*>(LocalDir), static_cast<QWidget*>(LocalFiles)})
    local->installEventFilter(new KeyFilter(this, [this](int k) {
      if (k == Qt::Key_Backspace) Run([this] { local_->LocalUpClick(); });
      return k == Qt::Key_Backspace;
    }));

  // The header sends sectionClicked only while its sections are clickable. The widget's own
  // sorting is off, so SortRemoteBy has to make the order.
  RemoteFiles->header()->setSectionsClickable(true);
  connect(RemoteFiles->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    TApplication::Guard([this, column] { remote_->SortRemoteBy(column); });
  });
}

void TParlane::CreateViewMenu() {
  View1 = new QMenu("&View", this);
  View1->setObjectName("View1");
  menuBar()->insertMenu(Help1->menuAction(), View1);
  Refresh1 = View1->addAction("&Refresh");
  Refresh1->setObjectName("Refresh1");
  Refresh1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  connect(Refresh1, &QAction::triggered, this, [this] { Run([this] { Refresh1Click(); }); });
  TransferLogPanel = new TTransferLog(this);
  // Beside the settings file, so that each user (and each test) has a log of their own.
  TransferLogPanel->KeepIn(QFileInfo(IniFilePath()).path() + "/Parlane-transfers.log");
  addDockWidget(Qt::BottomDockWidgetArea, TransferLogPanel);
  TransferLogPanel->hide();
  // The toggle action follows the panel's visibility by itself, so it needs no handler, and its
  // check mark also turns on when ShowTransferLog opens the panel.
  TransferLog1 = TransferLogPanel->toggleViewAction();
  TransferLog1->setText("Transfer &Log");
  TransferLog1->setObjectName("TransferLog1");
  View1->addAction(TransferLog1);
}

bool TParlane::RemoteSideFocused() const { return RemoteFiles->hasFocus(); }

void TParlane::OnFocusedSide(const std::function<void()>& remote,
                             const std::function<void()>& local) {
  // A key acts on the selection, or on the current row where nothing is selected.
  const bool remote_side = RemoteSideFocused();
  // With the focus on neither file list, say on LocalDir or a button, no row gets selected for the
  // user, yet the local command still runs: F7 then makes a local directory.
  if (remote_side || LocalFiles->hasFocus())
    SelectCurrentIfNone(remote_side ? static_cast<QAbstractItemView*>(RemoteFiles) : LocalFiles);
  remote_side ? remote() : local();
}

// A selection already made is left as it is. An empty list has no current index, so nothing gets
// selected and the command itself has to deal with that, as btnDelLocalClick does with "Nothing
// selected!".
void TParlane::SelectCurrentIfNone(QAbstractItemView* list) {
  if (list->selectionModel()->hasSelection() || !list->currentIndex().isValid()) return;
  list->selectionModel()->select(list->currentIndex(),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The first row becomes current but not selected (NoUpdate), so moving between the panes leaves
// their selections alone; a command key selects the current row later through OnFocusedSide.
void TParlane::FocusPane(QAbstractItemView* list) {
  list->setFocus(Qt::TabFocusReason);
  // The list shows where the keyboard is.
  if (!list->currentIndex().isValid() && list->model()->rowCount() > 0)
    list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                            QItemSelectionModel::NoUpdate);
  if (list->currentIndex().isValid()) list->scrollTo(list->currentIndex());
}

void TParlane::RenameKeyPress() {
  if (RemoteSideFocused()) {
    SetMessage("The palmtop has no rename!");
    return;
  }
  local_->btnRenLocalClick();
}

// The pane with the focus is the source: with the remote list focused F5 copies to the local side,
// otherwise to the palmtop.
void TParlane::CopyKeyPress() {
  OnFocusedSide([this] { copy_->btn2LocalClick(); }, [this] { copy_->btn2RemoteClick(); });
}

void TParlane::NewDirKeyPress() {
  OnFocusedSide([this] { remote_->btnNewRemoteClick(); }, [this] { local_->btnNewLocalClick(); });
}

void TParlane::DeleteKeyPress() {
  OnFocusedSide([this] { remote_->btnDelRemoteClick(); }, [this] { local_->btnDelLocalClick(); });
}

void TParlane::Refresh1Click() {
  local_->UpdateDirectories();
  remote_->Refresh();
}

void TParlane::ReadPanesAgain() {
  local_->Update();
  remote_->Refresh();
}

void TParlane::Details1Click() {
  remote_->ShowDetails(true);
  Details1->setChecked(true);
}

void TParlane::SmallIcons1Click() {
  remote_->ShowDetails(false);
  Details1->setChecked(false);
  SmallIcons1->setChecked(true);
}
