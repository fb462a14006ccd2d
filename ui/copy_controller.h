// The window's copies: the selected rows (or a drop) become a plan that the core's runner
// carries out on the link's thread, after the question for each file already at its
// destination; whole trees are planned first by a walk that Abort stops. While a copy runs
// the controller shows its progress (bar, rate, time left), answers Abort, writes each file
// into the transfer log and says at the end what was copied. Closing the window meanwhile
// asks "Stop the copy and quit?".
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filer.h"
#include "transfer_plan.h"

class QProgressBar;
class QPushButton;
class TLinkWorker;
class TLocalPane;
class TWindowFrame;
class TRemotePane;
class TTransferLog;
struct TTransferRecord;

class TCopyController : public QObject {
  Q_OBJECT
 public:
  TCopyController(TWindowFrame& frame, QObject* parent, TLinkWorker& link, TLocalPane& local,
                  TRemotePane& remote, QPushButton* abort, QProgressBar* bar, TTransferLog* log);

  // How many more times a file the link broke is copied again ([Settings] Retries).
  int32_t Retries() const { return retries_; }
  void SetRetries(int32_t retries) { retries_ = retries; }

  // ---- Commands ----
  void btn2RemoteClick();
  void btn2LocalClick();
  // The copy to the palmtop's directory shown: names of the local pane, or absolute paths
  // (a drop from the desktop); each keeps its last part as its name there.
  void CopyToRemote(const std::vector<QString>& names);
  // Copies the directory selected in the local directory list, with its tree, into the
  // current remote directory.
  void CopyDirectoryToPalmtopClick();
  void AbortButtonClick();
  // The close box or Exit during a copy: "Stop the copy and quit?"; Yes stops the copy
  // and quits once it has ended.
  void AskToStopAndQuit();
  // The close asked for during a copy, now that the copy has ended.
  void QuitIfAsked();

  // ---- Progress ----
  // The link's progress of one file: start == total hides the bar; start == -1 moves it
  // to done of the total given when the file began; otherwise a new file begins.
  void TransferProgress(int64_t start, int64_t total, int64_t done);
  // One row of the transfer log.
  void LogTransfer(const TTransferRecord& record);
  // After Abort ended a wait inside a block of a copy: the link is connected afresh while
  // the window goes on; the link's commands wait for it. Should the palmtop not answer,
  // shown (a file the stop may have left incomplete there; none when empty) is named.
  void ResetLinkAfterCopyStop(const QString& shown);
  // Runs walk (which runs its exchanges on the link's thread) with a progress that shows
  // each directory read and answers Abort, Abort shown meanwhile. Returns false when
  // Abort stopped the walk ("Reading stopped" is shown).
  bool WalkWithAbort(const std::function<void(const filer::WalkProgress&)>& walk);

 private:
  // A local file's size; -1 when it is not a regular file that can be opened.
  int64_t LocalFileSize(const std::string& file_name);
  // Copies the remote rows named (directories with their trees) into the local
  // directory, after one confirmation naming the count of files and their size.
  void CopyRemoteTreesToLocal(const std::vector<std::string>& captions);
  // Runs a planned copy with the progress bar over the whole plan, the rate and time
  // left in the status line and the summary there at the end; a box lists the files
  // that failed. True when every item succeeded.
  bool RunTransferPlan(const filer::TransferPlan& plan);
  // Runs a plan of files (the selected rows) as a copy command: the link's commands held,
  // Abort shown, the panes read again at the end.
  void RunCopy(const filer::TransferPlan& plan);
  // Plans a copy of whole trees: plan gets the options of a recursive copy that report
  // each directory read ("Reading DIR... (N entries)") and handle window messages between
  // its entries. Abort (shown meanwhile) stops the walk: then nothing is planned,
  // "Reading stopped" is shown and nothing is returned.
  std::optional<filer::TransferPlan> PlanTrees(
      const std::function<filer::TransferPlan(filer::TFiler&, const filer::PlanOptions&)>& plan);
  // A path or name of a plan as text: a local one (local) or one from the palmtop.
  static QString PlanText(const std::string& text, bool local);
  // Opens the transfer log panel.
  void ShowTransferLog();

  TWindowFrame& w_;
  TLinkWorker& link_;
  TLocalPane& local_;
  TRemotePane& remote_;
  QPushButton* abort_;
  QProgressBar* bar_;
  TTransferLog* log_;
  int32_t retries_ = 2;
  // The total of the file in hand, for the progress within it.
  int64_t progress_total_ = 0;
  bool quit_when_stopped_ = false;
  // The palmtop file the last copy cut short (its name in the directory), if any.
  std::string cut_short_;
};
