// The Synchronise dialog: the plan for the local directory and the palmtop directory the
// window shows, one row per action (action, path, size, reason), a tick per row to leave
// it out, a choice per conflict (skip, the local copy, the palmtop's), deletions carried
// over on request, the totals and the time they take; then Start runs it with a progress
// bar and Abort, and the summary is shown at the end. The core does the work.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "sync_session.h"

class TParlane;

class TSyncDialog : public QDialog {
  Q_OBJECT
 public:
  // The columns of PlanTable.
  enum Column { colAction = 0, colPath, colSize, colReason, colChoice };
  // The entries of a conflict row's choice.
  enum Choice { chSkip = 0, chLocal = 1, chPalmtop = 2 };

  // For window's Filer (connected), its local directory and its remote directory.
  TSyncDialog(TParlane& window, std::string local_dir, std::string remote_dir);
  ~TSyncDialog() override;

  // Reads the record, walks both sides (progress told after each entry) and fills the
  // table. Raises what the core raises (EWalkStopped when progress stops a walk).
  void Prepare(const filer::WalkProgress& progress = {});
  // The plan as the rows now say: left-out rows do nothing, conflicts as chosen.
  filer::SyncPlan ChosenPlan() const;
  // Runs ChosenPlan, then shows the summary; the window's panes show the result.
  void StartClick();

  QTreeWidget* PlanTable = nullptr;
  QCheckBox* DeleteBox = nullptr;  // carry deletions over to the other side
  QLabel* EstimateLabel = nullptr;
  QLabel* SummaryLabel = nullptr;
  QProgressBar* Progress = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* AbortButton = nullptr;
  QPushButton* CloseButton = nullptr;
  filer::SyncSummary Summary;  // of the last run

 private:
  void Fill();
  void ShowEstimate();

  TParlane& w_;
  std::string local_dir_;
  std::string remote_dir_;
  std::unique_ptr<filer::SyncSession> session_;
  filer::SyncPlan plan_;
  std::vector<size_t> row_item_;  // plan_ item of each table row
  bool abort_ = false;
};
