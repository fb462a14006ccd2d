// The window's copy commands, both ways: the selected rows become a plan that the core's
// runner carries out on the link's thread (copy_trees.cpp runs it), after the question for
// each file already at its destination; the progress, Abort, the transfer log and the
// question when the window closes during a copy.
#include "copy_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <optional>
#include <vector>

#include "application.h"
#include "dos_date.h"
#include "dos_name_map.h"
#include "link_worker.h"
#include "local_files.h"
#include "local_name.h"
#include "local_pane.h"
#include "remote_pane.h"
#include "replace_prompt.h"
#include "transfer_lock.h"
#include "transfer_log.h"
#include "window_frame.h"

namespace {

filer::TransferItem Refused(filer::TransferItem item, const std::string& why) {
  item.action = filer::ItemAction::kRefuse;
  item.note = why;
  return item;
}

}  // namespace

TCopyController::TCopyController(TWindowFrame& frame, QObject* parent, TLinkWorker& link,
                                 TLocalPane& local, TRemotePane& remote, QPushButton* abort,
                                 QProgressBar* bar, TTransferLog* log)
    : QObject(parent),
      w_(frame),
      link_(link),
      local_(local),
      remote_(remote),
      abort_(abort),
      bar_(bar),
      log_(log) {
  setObjectName("CopyController");
}

void TCopyController::LogTransfer(const TTransferRecord& record) { log_->Add(record); }

void TCopyController::ShowTransferLog() {
  // "Errors during transfer!" points here: the log names each failed file and why.
  log_->show();
}

int64_t TCopyController::LocalFileSize(const std::string& file_name) {
  std::string path = file_name;
  if (!path.empty() && path.front() != '/')
    path = local_.LocalPath(QFile::decodeName(path.c_str()));
  // Only a regular file counts, and it is looked at before it is opened, so that a pipe
  // in the directory cannot hang the window; the open tells that it can be read.
  filer::local::FileInfo st;
  if (!filer::local::Status(path, &st) || !st.IsRegular()) return -1;
  const int fd = filer::local::OpenForReading(path);
  if (fd < 0) return -1;
  filer::local::Close(fd);
  return static_cast<int64_t>(st.size);
}

void TCopyController::TransferProgress(int64_t start, int64_t total, int64_t done) {
  if (start == total) {
    bar_->hide();
    return;
  }
  if (start == -1) {
    // No total gives an empty bar.
    int64_t percent = 0;
    if (progress_total_ > 0) percent = done * 100 / progress_total_;
    bar_->setValue(static_cast<int>(std::clamp<int64_t>(percent, 0, 100)));
    return;
  }
  bar_->setMinimum(static_cast<int>(start));
  bar_->setMaximum(100);
  // A new file starts empty, not at the last file's end.
  bar_->setValue(static_cast<int>(start));
  progress_total_ = total;
  bar_->show();
}

void TCopyController::AbortButtonClick() { link_.Abort(); }

void TCopyController::btn2RemoteClick() { CopyToRemote(local_.SelectedNames()); }

void TCopyController::CopyToRemote(const std::vector<QString>& names) {
  if (!remote_.RemoteCommandReady("Change to the destination directory first!")) return;
  const std::string destination = remote_.Path();
  // DOS keeps 8.3 names and would cut two long names to one, the second file replacing
  // the first: each file goes under the name DOS would make of its name (replacing an
  // entry of that name), or the first free BASE~N.EXT where another file of this copy,
  // a directory or a device has that name.
  filer::DosNameMap dos_names(remote_.RemoteNamesHere(), link_.Filer().CodePage);
  filer::TransferPlan plan;
  plan.direction = filer::TransferDirection::kSend;
  for (const QString& name : names) {
    const QString base = TLocalPane::LocalBaseName(name);
    filer::TransferItem item;
    item.source = local_.LocalPath(name);
    item.shown = TLocalPane::LocalBytes(base);
    // Only a regular file is sent; a pipe is looked at without waiting for a writer.
    item.size = LocalFileSize(item.source);
    if (item.size < 0) {
      plan.Add(Refused(item, "it is not a regular file that can be opened"));
      continue;
    }
    if (const auto there = LocalFileThere(item.source); there && there->modified)
      item.dos_date_time = filer::UnixToDosDateTime(*there->modified);
    const std::string dos = dos_names.Assign(TLocalPane::LocalBytes(base), false);
    if (dos.empty()) {
      plan.Add(Refused(item, "no free DOS name is left in " + destination));
      continue;
    }
    item.destination = destination + dos;
    item.shown_destination = dos;
    item.renamed = !filer::SameDosName(TLocalPane::LocalBytes(base), dos, link_.Filer().CodePage);
    const filer::TFileObject* existing = remote_.FindRemoteEntry(dos);
    if (existing && !TRemotePane::IsFile(*existing)) {
      plan.Add(Refused(item, "a palmtop directory of that name is in the way"));
      continue;
    }
    plan.Add(std::move(item));
  }
  const bool go_on = AskBeforeReplacing(
      plan,
      [this](const filer::TransferItem& item) -> std::optional<TExistingFile> {
        const filer::TFileObject* there = remote_.FindRemoteEntry(item.shown_destination);
        if (!there) return std::nullopt;
        return TExistingFile{filer::DosDateTimeToUnix(there->DateTime)};
      },
      [](const filer::TransferItem& item) {
        return TRemotePane::RemoteText(item.shown_destination);
      });
  if (!go_on) {
    w_.SetMessage("Nothing copied");
    return;
  }
  RunCopy(plan);
}

void TCopyController::btn2LocalClick() {
  if (!remote_.RemoteCommandReady("Cannot copy whole drive!")) return;
  QString destination = local_.Directory();
  if (!destination.endsWith('/')) destination += '/';
  std::vector<std::string> with_trees;
  bool directories = false;
  filer::TransferPlan plan;
  plan.direction = filer::TransferDirection::kReceive;
  for (int row = 0; row < remote_.RowCount(); ++row) {
    if (!remote_.RowSelected(row)) continue;
    const std::string caption = remote_.RowCaption(row);
    const filer::TFileObject* entry = remote_.FindRemoteEntry(caption);
    if (!entry || caption == "." || caption == "..") continue;
    with_trees.push_back(caption);
    if (!TRemotePane::IsFile(*entry)) {
      directories = true;
      continue;
    }
    filer::TransferItem item;
    item.source = remote_.Path() + caption;
    item.destination = TLocalPane::LocalBytes(destination) + caption;
    item.shown = caption;
    item.shown_destination = caption;
    item.size = entry->Size();
    item.dos_date_time = entry->DateTime;
    // A name from the far end that would put the file anywhere but in the destination
    // directory is not copied.
    if (const auto unsafe = filer::UnsafeLocalNameReason(caption)) {
      plan.Add(Refused(item, "refused as a local name: " + *unsafe));
      continue;
    }
    filer::local::FileInfo there;
    if (filer::local::LinkStatus(item.destination, &there) && there.IsDirectory()) {
      plan.Add(Refused(item, "a local directory of that name is in the way"));
      continue;
    }
    plan.Add(std::move(item));
  }
  // A directory row is copied with its tree, and then the whole selection as one plan.
  if (directories) return CopyRemoteTreesToLocal(with_trees);
  if (!AskBeforeReplacing(
          plan, [](const filer::TransferItem& item) { return LocalFileThere(item.destination); },
          [](const filer::TransferItem& item) {
            return QFile::decodeName(item.destination.c_str());
          })) {
    w_.SetMessage("Nothing copied");
    return;
  }
  RunCopy(plan);
}

void TCopyController::RunCopy(const filer::TransferPlan& plan) {
  const bool put = plan.direction == filer::TransferDirection::kSend;
  TransferLock lock(w_);
  w_.SetWaitCursor();
  ShownWhile abort(abort_);
  const bool whole = RunTransferPlan(plan);
  QString outcome = w_.MessageText();
  // The copy commands' own words lead, the counts follow; a stop and a lost link say so.
  if (!outcome.startsWith("Copy stopped") && link_.Filer().IsConnected())
    outcome = (whole ? "Items copied: " : "Errors during transfer! ") + outcome;
  local_.Update();
  // The remote pane shows what the palmtop now holds, and tells whether a file cut short
  // there is gone; the summary stays in view.
  if (put && !plan.items.empty() && !link_.Busy() && link_.Filer().IsConnected() &&
      remote_.ReadRemoteDir(remote_.Path())) {
    remote_.ShowRemoteList();
    if (!cut_short_.empty())
      outcome +=
          (remote_.FindRemoteEntry(cut_short_) ? ". Incomplete file left on the palmtop: "
                                               : ". Incomplete file removed from the palmtop: ") +
          TRemotePane::RemoteText(cut_short_);
  }
  w_.SetMessage(outcome);
  if (!whole) ShowTransferLog();
  w_.SetNormalCursor();
}

void TCopyController::AskToStopAndQuit() {
  if (quit_when_stopped_) return;
  QMessageBox box(QMessageBox::Question, TApplication::Title(), "Stop the copy and quit?",
                  QMessageBox::Yes | QMessageBox::No, qobject_cast<QWidget*>(parent()));
  box.setObjectName("StopAndQuit");
  box.setDefaultButton(QMessageBox::No);
  if (box.exec() != QMessageBox::Yes || !w_.TransferRunning()) {
    // The copy may have ended while the question was open: then Yes simply quits.
    if (box.result() == QMessageBox::Yes) w_.btnExitClick();
    return;
  }
  quit_when_stopped_ = true;
  AbortButtonClick();
}

void TCopyController::QuitIfAsked() {
  if (!quit_when_stopped_) return;
  quit_when_stopped_ = false;
  // As Exit ends the program, once control is back in the loop.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { TApplication::Quit(0); }, Qt::QueuedConnection);
}
