// Copies of whole trees in the window: a remote directory row copied with its tree to the
// local directory, and the directory chosen in the local tree copied with its tree to the
// current remote directory. The core plans the copy before the first byte moves (one
// listing a directory) and runs it over the open link; the window handles its messages
// during the walk, which Abort stops, and shows the progress over the whole plan with its
// rate and time left, and a summary at the end.
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <map>
#include <optional>

#include "copy_controller.h"
#include "link_retry.h"
#include "link_worker.h"
#include "local_pane.h"
#include "misc1.h"
#include "plan_runner.h"
#include "quantity_text.h"
#include "remote_pane.h"
#include "replace_prompt.h"
#include "run_report.h"
#include "stop_request.h"
#include "transfer_lock.h"
#include "transfer_log.h"
#include "transfer_plan.h"
#include "window_frame.h"

namespace {

// The longest a walk's message stays the same while the walk is in one directory.
constexpr qint64 kReadingMessageMs = 50;

}  // namespace

QString TCopyController::PlanText(const std::string& text, bool local) {
  return local ? QFile::decodeName(text.c_str()) : TRemotePane::RemoteText(text);
}

bool TCopyController::RunTransferPlan(const filer::TransferPlan& plan) {
  const bool get = plan.direction == filer::TransferDirection::kReceive;
  QStringList failed, mapped;
  QString current;                               // the file in hand, as the window shows it
  const filer::TransferItem* in_hand = nullptr;  // on the link's thread
  const filer::TransferItem* stopped = nullptr;  // the file Abort cut short
  bool recover = false;  // Abort ended a wait inside a block: the link needs putting right
  size_t ended_files = 0;
  filer::RunSummary tally;  // what the items that ended say, should the run be cut off
  QString left_on_palmtop;  // a file cut short there that could not be removed
  bar_->setMinimum(0);
  bar_->setMaximum(100);
  bar_->setValue(0);
  bar_->show();
  const int32_t retries = retries_;
  const filer::RunSummary summary = link_.Run([&](filer::TFiler& filer) {
    filer::PlanRunner runner(filer, retries);
    QElapsedTimer clock;
    clock.start();
    std::map<const filer::TransferItem*, qint64> started;  // ns into the run
    runner.OnCheckAbort = [this] { return link_.AbortRequested(); };
    runner.OnItemStart = [&](const filer::TransferItem& item) {
      in_hand = &item;
      started[&item] = clock.nsecsElapsed();
      const QString shown = PlanText(item.shown, !get);
      const QString renamed =
          item.renamed ? shown + " -> " + PlanText(item.shown_destination, get) : QString();
      link_.Post([&current, &mapped, shown, renamed] {
        current = shown;
        if (!renamed.isEmpty()) mapped << renamed;
      });
    };
    runner.OnItemEnd = [&](const filer::TransferItem& item, filer::ItemOutcome outcome,
                           const std::string& message) {
      // A file sent ends once a listing has checked it, which may be after the next
      // has started.
      if (in_hand == &item) in_hand = nullptr;
      if (outcome == filer::ItemOutcome::kFailed && link_.AbortRequested()) stopped = &item;
      const bool file = item.kind == filer::ItemKind::kFile;
      if (outcome == filer::ItemOutcome::kCopied) {
        ++tally.copied;
        tally.bytes += item.size;
      } else if (outcome == filer::ItemOutcome::kSkipped) {
        ++tally.skipped;
      } else {
        ++tally.failed;
      }
      if (file) ++ended_files;
      const QString shown = PlanText(item.shown, !get);
      const QString why = QString::fromLocal8Bit(message.c_str());
      // Rounded up: a file copied took some time, however short.
      const qint64 ms =
          started.count(&item) ? (clock.nsecsElapsed() - started[&item] + 999999) / 1000000 : 0;
      link_.Post([this, &failed, file, outcome, shown, why, ms, get, size = item.size] {
        if (outcome == filer::ItemOutcome::kFailed) failed << shown + ": " + why;
        // Every file of every copy goes into the transfer log.
        if (file)
          LogTransfer({!get, shown, size, ms, outcome == filer::ItemOutcome::kCopied,
                       outcome == filer::ItemOutcome::kSkipped ? "skipped: " + why : why});
      });
    };
    runner.OnProgress = [&](const filer::PlanProgress& p) {
      link_.Post([this, &current, p] {
        const int64_t percent = p.bytes_total > 0 ? p.bytes_done * 100 / p.bytes_total : 0;
        bar_->setValue(static_cast<int>(percent));
        QString text = QString("Copying %1 (%2 of %3 files)")
                           .arg(current)
                           .arg(std::min(p.files_done + 1, p.files_total))
                           .arg(p.files_total);
        if (p.bytes_total > 0) text += QString(", %1%").arg(percent);
        if (p.bytes_per_second > 0)
          text += QString::fromStdString("  " + frontend::RateText(p.bytes_per_second) + ", " +
                                         frontend::TimeLeftText(p.seconds_left));
        w_.SetMessage(text);
      });
    };
    try {
      return runner.Run(plan);
    } catch (const filer::EStopped&) {
      // Abort ended a wait inside a block: the link is left in the middle of an exchange.
      // It is connected afresh, and a file cut short on the palmtop is removed.
      filer::ClearStopRequest();
      filer::RunSummary cut_off = tally;
      cut_off.aborted = true;
      cut_off.not_started = plan.files_to_copy - std::min(plan.files_to_copy, ended_files);
      stopped = in_hand;
      recover = true;
      return cut_off;
    }
  });
  TransferProgress(0, 0, 0);
  if (recover) {
    // The palmtop may still send the rest of the reply it was asked for: the link is
    // connected afresh while the window goes on; the link's commands wait for it. Nothing
    // is removed here: a stop inside a put is the runner's to clean up (it lists the file
    // first), so a stop that ends the run from outside one cut no file short.
    ResetLinkAfterCopyStop(QString());
  }
  // The stop was for the copy: the panes are still read again afterwards.
  link_.ClearAbort();
  // A put stopped or broken in the middle of a file: the runner removed what it left.
  const filer::TransferItem* cut = stopped ? stopped : in_hand;
  cut_short_ =
      !get && cut && cut->kind == filer::ItemKind::kFile ? cut->shown_destination : std::string();
  if (!summary.link_lost.empty() && !get && in_hand && left_on_palmtop.isEmpty())
    left_on_palmtop = PlanText(in_hand->shown_destination, false);

  QString outcome = QString::fromStdString(frontend::OutcomeLine(summary));
  if (!mapped.isEmpty()) outcome += ". Names for DOS: " + mapped.join(", ");
  if (!get && summary.stopped_send && cut) {
    const QString shown = PlanText(cut->shown_destination, false);
    if (!recover && !link_.Filer().IsConnected()) {
      // A stop inside a block whose close went unanswered: the link is connected afresh
      // while the window goes on, and the file the stop may have left is named.
      ResetLinkAfterCopyStop(shown);
      outcome += ". An incomplete " + shown + " may be left on the palmtop";
      cut_short_.clear();
    } else if (summary.stopped_send->cleanup.outcome == filer::PutCleanUp::kUnchanged) {
      // The palmtop never took the put: its earlier file is no incomplete one.
      outcome += ". Unchanged on the palmtop: " + shown;
      cut_short_.clear();
    }
  }
  if (!summary.link_lost.empty()) {
    // The link is down: said in plain words, with what it was doing and what it left.
    link_.Filer().MarkLinkDown();
    w_.SetStatus("Disconnected");
    outcome =
        "The palmtop stopped answering" + (current.isEmpty() ? QString() : " during " + current);
    if (!left_on_palmtop.isEmpty())
      outcome += ". An incomplete " + left_on_palmtop + " may be left on the palmtop";
    failed << "The link was lost: " + QString::fromLocal8Bit(summary.link_lost.c_str());
  }
  w_.SetMessage(outcome);
  if (!failed.isEmpty())
    w_.ShowMessageBox("Error", "Couldn't copy:\n" + failed.join("\n"), QMessageBox::Critical);
  return failed.isEmpty() && !summary.aborted;
}

void TCopyController::ResetLinkAfterCopyStop(const QString& shown) {
  w_.SetStatus("Resetting the link...");
  link_.Detach([](filer::TFiler& filer) { filer::ReconnectAfterLinkFailure(filer); },
               [this, shown](const std::string& failure) {
                 if (failure.empty()) {
                   w_.SetStatus("Connected");
                   return;
                 }
                 link_.Filer().MarkLinkDown();
                 w_.SetStatus("Disconnected");
                 w_.SetMessage("The palmtop did not answer after the stop" +
                               (shown.isEmpty()
                                    ? QString()
                                    : ". An incomplete " + shown + " may be left on the palmtop"));
               });
}

std::optional<filer::TransferPlan> TCopyController::PlanTrees(
    const std::function<filer::TransferPlan(filer::TFiler&, const filer::PlanOptions&)>& plan) {
  filer::PlanOptions options;
  options.recursive = true;
  options.retries = retries_;
  std::optional<filer::TransferPlan> planned;
  if (!WalkWithAbort([&](const filer::WalkProgress& progress) {
        options.progress = progress;
        planned = link_.Run([&](filer::TFiler& filer) { return plan(filer, options); });
      }))
    return std::nullopt;
  // Abort came as the last directory was read: nothing is copied.
  if (link_.AbortRequested()) {
    w_.SetMessage("Reading stopped");
    return std::nullopt;
  }
  return planned;
}

bool TCopyController::WalkWithAbort(const std::function<void(const filer::WalkProgress&)>& walk) {
  // Told on the link's thread. The message follows each directory, and within one it
  // changes at a pace the eye can follow: a message for every entry would slow a walk of
  // many local files.
  QElapsedTimer shown;
  std::string shown_directory;
  const filer::WalkProgress progress = [&](const filer::WalkPosition& at) {
    if (at.directory != shown_directory || !shown.isValid() ||
        shown.elapsed() >= kReadingMessageMs) {
      const QString text =
          TRemotePane::ReadingMessage(PlanText(at.directory, at.local), at.entries);
      link_.Post([this, text] { w_.SetMessage(text); });
      shown_directory = at.directory;
      shown.start();
    }
    return !link_.AbortRequested();
  };
  ShownWhile abort(abort_);
  try {
    walk(progress);
  } catch (const filer::EWalkStopped&) {
    w_.SetMessage("Reading stopped");
    return false;
  } catch (const filer::EStopped&) {
    w_.RecoverAfterStop();
    w_.SetMessage("Reading stopped");
    return false;
  }
  return true;
}

void TCopyController::CopyRemoteTreesToLocal(const std::vector<std::string>& captions) {
  std::vector<std::string> sources;
  for (const std::string& caption : captions) sources.push_back(remote_.Path() + caption);
  const QString destination = local_.Directory();

  TransferLock lock(w_);
  w_.SetWaitCursor();
  w_.SetMessage("Reading the directories to copy");
  const std::string local_dir = TLocalPane::LocalBytes(destination);
  std::optional<filer::TransferPlan> plan =
      PlanTrees([&](filer::TFiler& filer, const filer::PlanOptions& options) {
        return filer::PlanGet(filer, sources, local_dir, options);
      });
  w_.SetNormalCursor();
  if (!plan) return;
  const TConfirmAnswer answer = ConfirmBox(QString("Copy %1 files (%2 bytes) to %3?")
                                               .arg(plan->files_to_copy)
                                               .arg(plan->bytes_to_copy)
                                               .arg(destination));
  if ((answer != TConfirmAnswer::Yes && answer != TConfirmAnswer::All) ||
      !AskBeforeReplacing(
          *plan, [](const filer::TransferItem& item) { return LocalFileThere(item.destination); },
          [](const filer::TransferItem& item) {
            return QFile::decodeName(item.destination.c_str());
          })) {
    w_.SetMessage("Nothing copied");
    return;
  }
  w_.SetWaitCursor();
  abort_->show();
  RunTransferPlan(*plan);
  local_.UpdateDirectories();
  w_.SetNormalCursor();
  abort_->hide();
}

void TCopyController::CopyDirectoryToPalmtopClick() {
  if (!remote_.RemoteCommandReady("Change to the destination directory first!")) return;
  const QString directory = local_.SelectedDirectory();
  if (directory == "/") {
    w_.SetMessage("Cannot copy the root directory!");
    return;
  }
  TransferLock lock(w_);
  w_.SetWaitCursor();
  abort_->show();
  w_.SetMessage("Reading " + directory);
  const std::string local_dir = TLocalPane::LocalBytes(directory);
  const std::string remote_dir = remote_.Path();
  std::optional<filer::TransferPlan> plan =
      PlanTrees([&](filer::TFiler& filer, const filer::PlanOptions& options) {
        return filer::PlanPut(filer, {local_dir}, remote_dir, options);
      });
  // A file already on the palmtop is replaced only when the user says so.
  if (plan && !AskBeforeReplacing(*plan, PalmtopFileThere, [](const filer::TransferItem& item) {
        return TRemotePane::RemoteText(item.shown_destination);
      })) {
    w_.SetMessage("Nothing copied");
    plan.reset();
  }
  if (!plan) {
    w_.SetNormalCursor();
    abort_->hide();
    return;
  }
  RunTransferPlan(*plan);
  // The remote pane shows what the palmtop now holds; the summary stays in view.
  const QString outcome = w_.MessageText();
  if (!link_.Busy() && link_.Filer().IsConnected() && remote_.ReadRemoteDir(remote_.Path()))
    remote_.ShowRemoteList();
  w_.SetMessage(outcome);
  w_.SetNormalCursor();
  abort_->hide();
}
