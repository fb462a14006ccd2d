// Copy commands of the main window, both ways: the selected rows become a plan that the
// core's runner carries out on the link's thread (main1_trees.cpp runs it), after the
// question for each file already at its destination.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <optional>
#include <vector>

#include "dos_date.h"
#include "dos_name_map.h"
#include "local_files.h"
#include "local_name.h"
#include "main1.h"
#include "replace_prompt.h"
#include "transfer_lock.h"
#include "transfer_log.h"

namespace {

filer::TransferItem Refused(filer::TransferItem item, const std::string& why) {
  item.action = filer::ItemAction::kRefuse;
  item.note = why;
  return item;
}

}  // namespace

QString TParlane::DescribeResult(filer::OperationResult result, bool to_palmtop) {
  return QString::fromStdString(filer::DescribeTransferResult(
      result, to_palmtop ? filer::TransferDirection::kSend : filer::TransferDirection::kReceive));
}

void TParlane::ShowTransferLog() {
  // "Errors during transfer!" points here: the log names each failed file and why.
  TransferLogPanel->show();
}

int64_t TParlane::LocalFileSize(const std::string& file_name) {
  std::string path = file_name;
  if (!path.empty() && path.front() != '/')
    path = local_->LocalPath(QFile::decodeName(path.c_str()));
  // Only a regular file counts, and it is looked at before it is opened, so that a pipe
  // in the directory cannot hang the window; the open tells that it can be read.
  filer::local::FileInfo st;
  if (!filer::local::Status(path, &st) || !st.IsRegular()) return -1;
  const int fd = filer::local::OpenForReading(path);
  if (fd < 0) return -1;
  filer::local::Close(fd);
  return static_cast<int64_t>(st.size);
}

void TParlane::TransferProgress(int64_t start, int64_t total, int64_t done) {
  if (start == total) {
    ProgressBar->hide();
    return;
  }
  if (start == -1) {
    // No total gives an empty bar.
    int64_t percent = 0;
    if (ProgressTotal > 0) percent = done * 100 / ProgressTotal;
    ProgressBar->setValue(static_cast<int>(std::clamp<int64_t>(percent, 0, 100)));
    return;
  }
  ProgressBar->setMinimum(static_cast<int>(start));
  ProgressBar->setMaximum(100);
  // A new file starts empty, not at the last file's end.
  ProgressBar->setValue(static_cast<int>(start));
  ProgressTotal = total;
  ProgressBar->show();
}

void TParlane::AbortButtonClick() {
  AbortRequested = true;
  Link->Abort();
}

void TParlane::btn2RemoteClick() { CopyToRemote(local_->SelectedNames()); }

void TParlane::CopyToRemote(const std::vector<QString>& names) {
  if (!remote_->RemoteCommandReady("Change to the destination directory first!")) return;
  const std::string destination = remote_->Path();
  // DOS keeps 8.3 names and would cut two long names to one, the second file replacing
  // the first: each file goes under the name DOS would make of its name (replacing an
  // entry of that name), or the first free BASE~N.EXT where another file of this copy,
  // a directory or a device has that name.
  filer::DosNameMap dos_names(remote_->RemoteNamesHere(), Link->Filer().CodePage);
  filer::TransferPlan plan;
  plan.direction = filer::TransferDirection::kSend;
  for (const QString& name : names) {
    const QString base = TLocalPane::LocalBaseName(name);
    filer::TransferItem item;
    item.source = local_->LocalPath(name);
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
    item.renamed = !filer::SameDosName(TLocalPane::LocalBytes(base), dos, Link->Filer().CodePage);
    const filer::TFileObject* existing = remote_->FindRemoteEntry(dos);
    if (existing && !TRemotePane::IsFile(*existing)) {
      plan.Add(Refused(item, "a palmtop directory of that name is in the way"));
      continue;
    }
    plan.Add(std::move(item));
  }
  const bool go_on = AskBeforeReplacing(
      plan,
      [this](const filer::TransferItem& item) -> std::optional<TExistingFile> {
        const filer::TFileObject* there = remote_->FindRemoteEntry(item.shown_destination);
        if (!there) return std::nullopt;
        return TExistingFile{filer::DosDateTimeToUnix(there->DateTime)};
      },
      [](const filer::TransferItem& item) {
        return TRemotePane::RemoteText(item.shown_destination);
      });
  if (!go_on) {
    SetMessage("Nothing copied");
    return;
  }
  RunCopy(plan);
}

void TParlane::btn2LocalClick() {
  if (!remote_->RemoteCommandReady("Cannot copy whole drive!")) return;
  QString destination = local_->Directory();
  if (!destination.endsWith('/')) destination += '/';
  std::vector<std::string> with_trees;
  bool directories = false;
  filer::TransferPlan plan;
  plan.direction = filer::TransferDirection::kReceive;
  for (int row = 0; row < remote_->RowCount(); ++row) {
    if (!remote_->RowSelected(row)) continue;
    const std::string caption = remote_->RowCaption(row);
    const filer::TFileObject* entry = remote_->FindRemoteEntry(caption);
    if (!entry || caption == "." || caption == "..") continue;
    with_trees.push_back(caption);
    if (!TRemotePane::IsFile(*entry)) {
      directories = true;
      continue;
    }
    filer::TransferItem item;
    item.source = remote_->Path() + caption;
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
    SetMessage("Nothing copied");
    return;
  }
  RunCopy(plan);
}

void TParlane::RunCopy(const filer::TransferPlan& plan) {
  const bool put = plan.direction == filer::TransferDirection::kSend;
  TransferLock lock(*this);
  SetWaitCursor();
  ShownWhile abort(AbortButton);
  const bool whole = RunTransferPlan(plan);
  QString outcome = MessageText();
  // The copy commands' own words lead, the counts follow; a stop and a lost link say so.
  if (!outcome.startsWith("Copy stopped") && Link->Filer().IsConnected())
    outcome = (whole ? "Items copied: " : "Errors during transfer! ") + outcome;
  local_->Update();
  // The remote pane shows what the palmtop now holds, and tells whether a file cut short
  // there is gone; the summary stays in view.
  if (put && !plan.items.empty() && !Link->Busy() && Link->Filer().IsConnected() &&
      remote_->ReadRemoteDir(remote_->Path())) {
    remote_->ShowRemoteList();
    if (!cut_short_.empty())
      outcome +=
          (remote_->FindRemoteEntry(cut_short_) ? ". Incomplete file left on the palmtop: "
                                                : ". Incomplete file removed from the palmtop: ") +
          TRemotePane::RemoteText(cut_short_);
  }
  SetMessage(outcome);
  if (!whole) ShowTransferLog();
  SetNormalCursor();
}
