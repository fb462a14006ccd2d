/*
 * Turns a sync plan into table rows the user can untick or decide, then carries out the plan those
 * rows describe. Prepare comes first: it makes session_ and plan_, which the delete box and Start
 * both use. Fill builds the rows and row_item_, and ChosenPlan reads them back into a copy of the
 * plan for both the estimate and the run. The walks and the run go through the link's worker, and
 * the run's callbacks post their widget updates back to the window's thread.
 */
#include "sync_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "main1.h"
#include "misc1.h"
#include "quantity_text.h"
#include "run_report.h"
#include "stop_request.h"
#include "sync_planner.h"
#include "transfer_lock.h"
#include "transfer_log.h"

namespace {

// An action with no case here, such as kUnchanged, gives an empty name.
QString ActionName(filer::SyncAction action) {
  switch (action) {
    case filer::SyncAction::kGet:
      return "Copy to PC";
    case filer::SyncAction::kPut:
      return "Copy to palmtop";
    case filer::SyncAction::kConflict:
      return "Conflict";
    case filer::SyncAction::kDeleteLocal:
      return "Delete on PC";
    case filer::SyncAction::kDeleteRemote:
      return "Delete on palmtop";
    case filer::SyncAction::kKeep:
      return "Keep";
    default:
      return {};
  }
}

// The local size wins unless the item is a get. With 1200 bytes on the PC and 900 on the palmtop,
// a conflict or a put shows 1200 and a get 900. An item with no local side falls back to the
// palmtop's size, and one with neither to 0.
int64_t ShownSize(const filer::SyncItem& item) {
  if (item.pair.local && item.action != filer::SyncAction::kGet) return item.pair.local->size;
  return item.pair.remote ? item.pair.remote->size : 0;
}

}  // namespace

TSyncDialog::TSyncDialog(TParlane& window, std::string local_dir, std::string remote_dir)
    : QDialog(&window),
      w_(window),
      local_dir_(std::move(local_dir)),
      remote_dir_(std::move(remote_dir)) {
  setObjectName("SyncDialog");
  // The title reads the members because the parameters have already been moved from.
  setWindowTitle("Synchronise " + QFile::decodeName(local_dir_.c_str()) + " and " +
                 TRemotePane::RemoteText(remote_dir_));
  auto* layout = new QVBoxLayout(this);
  PlanTable = new QTreeWidget(this);
  PlanTable->setObjectName("PlanTable");
  PlanTable->setRootIsDecorated(false);
  PlanTable->setHeaderLabels({"Action", "Path", "Size", "Reason", "Choice"});
  PlanTable->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(PlanTable);
  DeleteBox = new QCheckBox("Delete on the other side what was deleted on one", this);
  DeleteBox->setObjectName("DeleteBox");
  layout->addWidget(DeleteBox);
  EstimateLabel = new QLabel(this);
  EstimateLabel->setObjectName("EstimateLabel");
  layout->addWidget(EstimateLabel);
  Progress = new QProgressBar(this);
  Progress->setObjectName("Progress");
  // The bar counts in thousandths of the run's bytes, so 64-bit byte totals never have to fit its
  // int range.
  Progress->setRange(0, 1000);
  Progress->hide();
  layout->addWidget(Progress);
  SummaryLabel = new QLabel(this);
  SummaryLabel->setObjectName("SummaryLabel");
  layout->addWidget(SummaryLabel);
  auto* buttons = new QHBoxLayout;
  StartButton = new QPushButton("Start", this);
  StartButton->setObjectName("StartButton");
  AbortButton = new QPushButton("Abort", this);
  AbortButton->setObjectName("AbortButton");
  AbortButton->setEnabled(false);
  CloseButton = new QPushButton("Close", this);
  CloseButton->setObjectName("CloseButton");
  buttons->addStretch();
  for (QPushButton* b : {StartButton, AbortButton, CloseButton}) buttons->addWidget(b);
  layout->addLayout(buttons);
  resize(640, 400);

  connect(StartButton, &QPushButton::clicked, this, [this] { StartClick(); });
  // This only asks the worker to stop. The run notices through OnCheckAbort, or a wait inside an
  // exchange ends with EStopped, which StartClick catches.
  connect(AbortButton, &QPushButton::clicked, this, [this] {
    abort_ = true;
    w_.LinkWorker().Abort();
  });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(PlanTable, &QTreeWidget::itemChanged, this, [this] { ShowEstimate(); });
  // Fill builds the table anew from the new plan, so earlier ticks and conflict choices are lost
  // and each row starts at its default. session_ must exist by now.
  connect(DeleteBox, &QCheckBox::toggled, this, [this](bool on) {
    filer::SyncOptions options;
    options.allow_delete = on;
    plan_ = session_->Replan(options);
    Fill();
  });
}

TSyncDialog::~TSyncDialog() = default;

// The check box is read here, before the work goes to the link's thread. If a walk throws, Fill is
// not reached and the table keeps its former rows.
void TSyncDialog::Prepare(const filer::WalkProgress& progress) {
  filer::SyncOptions options;
  options.allow_delete = DeleteBox->isChecked();
  // Both walks run on the link's thread.
  w_.LinkWorker().Run([&](filer::TFiler& filer) {
    session_ = std::make_unique<filer::SyncSession>(filer, local_dir_, remote_dir_, w_.Retries());
    plan_ = session_->Plan(options, progress);
  });
  Fill();
}

void TSyncDialog::Fill() {
  // A row half made must not be read: its checkbox signals once the table is complete.
  PlanTable->blockSignals(true);
  PlanTable->clear();
  row_item_.clear();
  for (size_t i = 0; i < plan_.items.size(); ++i) {
    const filer::SyncItem& item = plan_.items[i];
    if (!item.Shown()) continue;
    auto* row = new QTreeWidgetItem(PlanTable);
    QString path = QFile::decodeName(item.pair.local_path.c_str());
    if (item.action == filer::SyncAction::kPut)
      path += " -> " + TRemotePane::RemoteText(item.pair.remote_path);
    row->setText(colAction, ActionName(item.action));
    row->setText(colPath, path);
    row->setText(colSize, QString::number(ShownSize(item)));
    row->setText(colReason, QString::fromStdString(item.reason));
    // A kKeep row gets no check state and so shows no box. ChosenPlan passes over such rows before
    // looking at the tick, which would otherwise read as unticked.
    if (item.action != filer::SyncAction::kKeep) {
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      row->setCheckState(colAction, Qt::Checked);
    }
    // A conflict with a refusal or a kind clash offers no choice, so it stays a conflict, or is
    // left out when unticked.
    if (item.action == filer::SyncAction::kConflict && item.pair.refusal.empty() &&
        item.pair.kind_clash.empty()) {
      auto* choice = new QComboBox(PlanTable);
      // The order must match enum Choice, since ChosenPlan compares indexes. The first entry is
      // current from the start, so an untouched conflict is skipped.
      choice->addItems({"skip", "local", "palmtop"});
      PlanTable->setItemWidget(row, colChoice, choice);
      // Connected only after the entries are in: adding the first one changes the index, and
      // blocking PlanTable does not silence the combo box. ShowEstimate would then look up this
      // row in row_item_ before its entry exists.
      connect(choice, &QComboBox::currentIndexChanged, this, [this] { ShowEstimate(); });
    }
    // Items not shown get no row, so row and plan indexes drift apart. With items 0, 1 and 2 and
    // item 1 hidden, row_item_ is {0, 2} and row 1 stands for item 2.
    row_item_.push_back(i);
  }
  PlanTable->blockSignals(false);
  ShowEstimate();
}

// Works on a copy, so plan_ keeps the planned actions and ticking a row again brings its action
// back. Items are changed in place and never removed, which keeps the indexes in row_item_ valid.
filer::SyncPlan TSyncDialog::ChosenPlan() const {
  filer::SyncPlan chosen = plan_;
  for (int r = 0; r < PlanTable->topLevelItemCount(); ++r) {
    QTreeWidgetItem* row = PlanTable->topLevelItem(r);
    filer::SyncItem& item = chosen.items[row_item_[static_cast<size_t>(r)]];
    if (item.action == filer::SyncAction::kKeep) continue;
    if (row->checkState(colAction) != Qt::Checked) {
      item.action = filer::SyncAction::kUnchanged;  // left out: nothing happens to it
      continue;
    }
    // Rows without a combo box give null here and keep their action. A choice of skip leaves
    // kConflict as it is.
    if (auto* choice = qobject_cast<QComboBox*>(PlanTable->itemWidget(row, colChoice))) {
      if (choice->currentIndex() == chLocal) item.action = filer::SyncAction::kPut;
      if (choice->currentIndex() == chPalmtop) item.action = filer::SyncAction::kGet;
    }
  }
  return chosen;
}

// Runs after each tick or choice and at the end of Fill, so the totals are those of the plan Start
// would run.
void TSyncDialog::ShowEstimate() {
  const filer::SyncPlan chosen = ChosenPlan();
  const filer::SyncTotals t = chosen.Totals();
  EstimateLabel->setText(
      QString("%1 to copy to the PC (%2 bytes), %3 to the palmtop (%4 bytes), %5 conflicts, "
              "%6 to delete; about %7 at %8 bit/s")
          .arg(t.gets)
          .arg(t.get_bytes)
          .arg(t.puts)
          .arg(t.put_bytes)
          .arg(t.conflicts)
          .arg(t.delete_local + t.delete_remote)
          .arg(QString::fromStdString(frontend::SecondsText(
              filer::EstimateSyncSeconds(chosen, w_.LinkWorker().Filer().Baud))))
          .arg(w_.LinkWorker().Filer().Baud));
}

void TSyncDialog::StartClick() {
  const filer::SyncPlan chosen = ChosenPlan();
  // A run that deletes this much is more likely a side read wrong than the user's wish.
  session_->force_delete = false;
  // The check is on the chosen plan, so unticked deletions do not count towards it. Saying no
  // returns before anything is locked or disabled, and the user can change the rows and start
  // again.
  if (const auto why = filer::DeletionCapExceeded(chosen)) {
    const QString reason = QString::fromStdString(*why);
    if (ConfirmBox("Delete all the same? " + reason.left(1).toUpper() + reason.mid(1) + ".") !=
        TConfirmAnswer::Yes) {
      SummaryLabel->setText("Stopped before deleting anything: " + reason);
      return;
    }
    session_->force_delete = true;
  }
  {
    // The lock lasts until the inner block closes, so the link's commands are released before the
    // panes are read again.
    TransferLock lock(w_);
    // Only CloseButton is enabled again at the end; Start, the table and the delete box stay
    // disabled, so a dialog carries out one run.
    for (QWidget* control :
         std::initializer_list<QWidget*>{StartButton, CloseButton, PlanTable, DeleteBox})
      control->setEnabled(false);
    AbortButton->setEnabled(true);
    Progress->setValue(0);
    Progress->show();
    abort_ = false;
    // The run is on the link's thread; what it tells comes back to the window's.
    session_->OnCheckAbort = [this] { return w_.LinkWorker().AbortRequested(); };
    session_->OnProgress = [this](const filer::PlanProgress& p) {
      // The name is copied out here, so the posted call does not follow p.item, which may no
      // longer be valid when it runs.
      const QString item = p.item ? QFile::decodeName(p.item->shown.c_str()) : QString();
      w_.LinkWorker().Post([this, p, item] {
        // With nothing to copy the total is 0, and the test avoids dividing by it. Otherwise 1500
        // of 6000 bytes sets the bar to 250.
        if (p.bytes_total > 0)
          Progress->setValue(static_cast<int>(p.bytes_done * 1000 / p.bytes_total));
        if (!item.isEmpty())
          w_.SetMessage(
              QString("Synchronising %1, %2")
                  .arg(item, QString::fromStdString(frontend::TimeLeftText(p.seconds_left))));
      });
    };
    QStringList failures;
    filer::SyncSummary ended;  // what the items that ended say, should the run be cut off
    // The counts in ended are changed and, after a stop, read on the link's thread, while failures
    // is touched only on the window's thread. Neither needs a mutex.
    session_->OnItemEnd = [this, &failures, &ended](const filer::SyncItem& item, bool ok,
                                                    const std::string& m) {
      const QString path = QFile::decodeName(item.pair.local_path.c_str());
      const QString why = QString::fromStdString(m);
      const bool copy =
          item.action == filer::SyncAction::kGet || item.action == filer::SyncAction::kPut;
      const bool to_palmtop = item.action == filer::SyncAction::kPut;
      const int64_t size = ShownSize(item);
      if (!ok) {
        // The conditional picks which counter is raised: a conflict that was not carried out
        // counts as left, anything else as failed.
        ++(item.action == filer::SyncAction::kConflict ? ended.left : ended.failed);
      } else if (copy) {
        ++ended.copied;
        ended.bytes += size;
      } else {
        ++ended.deleted;
      }
      w_.LinkWorker().Post([this, &failures, path, why, ok, copy, to_palmtop, size] {
        if (!ok) failures << path + ": " + why;
        // Every file a sync copies goes into the transfer log.
        if (copy) w_.LogTransfer({to_palmtop, path, size, 0, ok, why});
      });
    };
    QElapsedTimer clock;
    clock.start();
    bool recover = false;  // Abort ended a wait inside a block: the link needs putting right
    try {
      Summary = w_.LinkWorker().Run([&](filer::TFiler&) {
        try {
          return session_->Run(chosen);
        } catch (const filer::EStopped&) {
          // The record marks the file in hand as a copy not finished: the next run
          // copies it again.
          filer::ClearStopRequest();
          // EStopped means Run returned no summary, so the counts gathered in OnItemEnd stand in.
          // After three copies of 100 bytes they say 3 copied and 300 bytes.
          filer::SyncSummary cut_off = ended;
          cut_off.aborted = true;
          cut_off.seconds = static_cast<double>(clock.elapsed()) / 1000;
          // Only a flag is set here; the link is reset after the worker's Run has returned.
          recover = true;
          return cut_off;
        }
      });
    } catch (const std::exception& e) {
      // Any other exception leaves a summary of one failure, without the counts in ended, and its
      // text heads no list of its own but joins failures.
      failures << QString::fromStdString(e.what());
      Summary = {};
      Summary.failed = 1;
    }
    const QString left = TRemotePane::RemoteText(Summary.stopped_left);
    // Nothing is removed here: a stop inside a put is the runner's to clean up (it lists
    // the file first), so a stop that ended the run from outside one cut no file short.
    if (recover)
      w_.ResetLinkAfterCopyStop(QString());
    else if (Summary.aborted && !w_.LinkWorker().Filer().IsConnected())
      // A put stopped inside a block whose close went unanswered: connected afresh.
      w_.ResetLinkAfterCopyStop(left);
    const QString outcome = QString::fromStdString(frontend::OutcomeLine(Summary));
    QString text = outcome;
    if (!left.isEmpty()) text += "\nAn incomplete " + left + " may be left on the palmtop";
    if (!Summary.link_lost.empty())
      text += "\nThe link is lost: " + QString::fromStdString(Summary.link_lost);
    if (!failures.isEmpty()) text += "\nFailed: " + failures.join("\n");
    SummaryLabel->setText(text);
    w_.SetMessage(outcome);
    Progress->hide();
    AbortButton->setEnabled(false);
    CloseButton->setEnabled(true);
  }
  // Both panes show what each side now holds.
  const QString outcome = w_.MessageText();
  // The message is fetched before this and set again after it, so nothing written to the status
  // line while the panes are read replaces the run's outcome.
  w_.ReadPanesAgain();
  w_.SetMessage(outcome);
}
