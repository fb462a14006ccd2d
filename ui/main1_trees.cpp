// Copies of whole trees in the window: a remote directory row copied with its tree to the
// local directory, and the directory chosen in the local tree copied with its tree to the
// current remote directory. The core plans the copy before the first byte moves (one
// listing a directory) and runs it over the open link; the window handles its messages
// during the walk, which Abort stops, and shows the progress over the whole plan with its
// rate and time left, and a summary at the end.
#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <optional>

#include "main1.h"
#include "misc1.h"
#include "plan_runner.h"
#include "transfer_lock.h"
#include "transfer_plan.h"

namespace {

// The longest a walk's message stays the same while the walk is in one directory.
constexpr qint64 kReadingMessageMs = 50;

QString Rate(double bytes_per_second) {
  if (bytes_per_second < 1024) return QString("%1 B/s").arg(bytes_per_second, 0, 'f', 0);
  return QString("%1 KiB/s").arg(bytes_per_second / 1024, 0, 'f', 1);
}

QString TimeLeft(double seconds) {
  const auto s = static_cast<long long>(std::ceil(seconds));
  return QString("%1:%2 left").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

}  // namespace

QString TParlane::PlanText(const std::string& text, bool local) {
  return local ? QFile::decodeName(text.c_str()) : RemoteText(text);
}

bool TParlane::RunTransferPlan(const filer::TransferPlan& plan) {
  const bool get = plan.direction == filer::TransferDirection::kReceive;
  filer::PlanRunner runner(*Filer, Retries);
  QStringList failed, mapped;
  QString current;
  runner.OnCheckAbort = [this] { return TransferAborted() || QuitRequested; };
  runner.OnItemStart = [&](const filer::TransferItem& item) {
    current = PlanText(item.shown, !get);
    if (item.renamed) mapped << current + " -> " + PlanText(item.shown_destination, get);
  };
  runner.OnItemEnd = [&](const filer::TransferItem& item, filer::ItemOutcome outcome,
                         const std::string& message) {
    if (outcome == filer::ItemOutcome::kFailed)
      failed << PlanText(item.shown, !get) + ": " + QString::fromLocal8Bit(message.c_str());
  };
  runner.OnProgress = [&](const filer::PlanProgress& p) {
    const int64_t percent = p.bytes_total > 0 ? p.bytes_done * 100 / p.bytes_total : 0;
    ProgressBar->setValue(static_cast<int>(percent));
    QString text = QString("Copying %1 (%2 of %3 files)")
                       .arg(current)
                       .arg(std::min(p.files_done + 1, p.files_total))
                       .arg(p.files_total);
    if (p.bytes_per_second > 0)
      text += "  " + Rate(p.bytes_per_second) + ", " + TimeLeft(p.seconds_left);
    SetMessage(text);
  };
  ProgressBar->setMinimum(0);
  ProgressBar->setMaximum(100);
  ProgressBar->setValue(0);
  ProgressBar->show();
  const filer::RunSummary summary = runner.Run(plan);
  TransferProgress(0, 0, 0);

  QString outcome = QString("%1 copied, %2 skipped, %3 failed, %4 bytes in %5 s")
                        .arg(summary.copied)
                        .arg(summary.skipped)
                        .arg(summary.failed + (summary.aborted ? 0 : summary.not_started))
                        .arg(summary.bytes)
                        .arg(summary.seconds, 0, 'f', 1);
  if (summary.aborted) outcome = "Copy stopped: " + outcome;
  if (!mapped.isEmpty()) outcome += ". Names for DOS: " + mapped.join(", ");
  SetMessage(outcome);
  if (!summary.link_lost.empty())
    failed << "The link was lost: " + QString::fromLocal8Bit(summary.link_lost.c_str());
  if (!failed.isEmpty())
    ShowMessageBox("Error", "Couldn't copy:\n" + failed.join("\n"), QMessageBox::Critical);
  return failed.isEmpty() && !summary.aborted;
}

std::optional<filer::TransferPlan> TParlane::PlanTrees(
    const std::function<filer::TransferPlan(const filer::PlanOptions&)>& plan) {
  filer::PlanOptions options;
  options.recursive = true;
  options.retries = Retries;
  std::optional<filer::TransferPlan> planned;
  if (!WalkWithAbort([&](const filer::WalkProgress& progress) {
        options.progress = progress;
        planned = plan(options);
      }))
    return std::nullopt;
  return planned;
}

bool TParlane::WalkWithAbort(const std::function<void(const filer::WalkProgress&)>& walk) {
  // The message follows each directory, and within one it changes at a pace the eye can
  // follow: a repaint for every entry would slow a walk of many local files.
  QElapsedTimer shown;
  std::string shown_directory;
  const filer::WalkProgress progress = [&](const filer::WalkPosition& at) {
    if (at.directory != shown_directory || !shown.isValid() ||
        shown.elapsed() >= kReadingMessageMs) {
      SetMessage(ReadingMessage(PlanText(at.directory, at.local), at.entries));
      shown_directory = at.directory;
      shown.start();
    }
    return !TransferAborted();
  };
  ShownWhile abort(AbortButton);
  try {
    walk(progress);
  } catch (const filer::EWalkStopped&) {
    SetMessage("Reading stopped");
    return false;
  }
  return true;
}

void TParlane::CopyRemoteTreesToLocal(const std::vector<std::string>& captions) {
  std::vector<std::string> sources;
  for (const std::string& caption : captions) sources.push_back(RemotePath + caption);
  const QString destination = LocalDir->Directory();

  TransferLock lock(*this);
  SetWaitCursor();
  SetMessage("Reading the directories to copy");
  const std::optional<filer::TransferPlan> plan = PlanTrees([&](const filer::PlanOptions& options) {
    return filer::PlanGet(*Filer, sources, LocalBytes(destination), options);
  });
  SetNormalCursor();
  if (!plan) return;
  const TConfirmAnswer answer = ConfirmBox(QString("Copy %1 files (%2 bytes) to %3?")
                                               .arg(plan->files_to_copy)
                                               .arg(plan->bytes_to_copy)
                                               .arg(destination));
  if (answer != TConfirmAnswer::Yes && answer != TConfirmAnswer::All) {
    SetMessage("Nothing copied");
    return;
  }
  SetWaitCursor();
  AbortButton->show();
  RunTransferPlan(*plan);
  LocalDir->Update();
  SetNormalCursor();
  AbortButton->hide();
}

void TParlane::CopyDirectoryToPalmtopClick() {
  if (!RemoteCommandReady("Change to the destination directory first!")) return;
  const QString directory = LocalDir->SelectedPath();
  if (directory == "/") {
    SetMessage("Cannot copy the root directory!");
    return;
  }
  TransferLock lock(*this);
  SetWaitCursor();
  AbortButton->show();
  SetMessage("Reading " + directory);
  const std::optional<filer::TransferPlan> plan = PlanTrees([&](const filer::PlanOptions& options) {
    return filer::PlanPut(*Filer, {LocalBytes(directory)}, RemotePath, options);
  });
  if (!plan) {
    SetNormalCursor();
    AbortButton->hide();
    return;
  }
  RunTransferPlan(*plan);
  // The remote pane shows what the palmtop now holds; the summary stays in view.
  const QString outcome = MessageText();
  if (Filer->IsConnected() && ReadRemoteDir(RemotePath)) ShowRemoteList();
  SetMessage(outcome);
  SetNormalCursor();
  AbortButton->hide();
}
