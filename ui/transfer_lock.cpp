// The transfer lock: which controls of the form it disables, and how it puts them back.
#include "transfer_lock.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QMenuBar>

#include "main1.h"

namespace {

// The widgets a user acts on: buttons, lists, combo boxes and the menu bar of the window
// itself (not those of a dialog or a popup it owns).
bool IsControl(const QWidget* widget, const QWidget* window) {
  return widget->window() == window &&
         (qobject_cast<const QAbstractButton*>(widget) ||
          qobject_cast<const QAbstractItemView*>(widget) ||
          qobject_cast<const QComboBox*>(widget) || qobject_cast<const QMenuBar*>(widget));
}

bool StaysEnabled(const QObject* object) {
  return object->property(kStaysEnabledDuringTransfer).toBool();
}

}  // namespace

TransferLock::TransferLock(TParlane& window) : w_(window), was_running_(window.TransferRunning) {
  w_.TransferRunning = true;
  // Only controls the form itself has not disabled are locked, and only they are enabled
  // again; a control disabled through its parent is not looked at on its own.
  for (QWidget* widget : w_.findChildren<QWidget*>()) {
    if (!IsControl(widget, &w_) || StaysEnabled(widget) ||
        widget->testAttribute(Qt::WA_ForceDisabled))
      continue;
    widgets_.emplace_back(widget);
  }
  for (QAction* action : w_.findChildren<QAction*>()) {
    if (StaysEnabled(action) || !action->isEnabled()) continue;
    actions_.emplace_back(action);
  }
  for (QWidget* widget : widgets_) widget->setEnabled(false);
  for (QAction* action : actions_) action->setEnabled(false);
}

TransferLock::~TransferLock() {
  for (QWidget* widget : widgets_)
    if (widget) widget->setEnabled(true);
  for (QAction* action : actions_)
    if (action) action->setEnabled(true);
  w_.TransferRunning = was_running_;
}
