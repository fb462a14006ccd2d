// Copy commands of the main window, both ways, with the progress bar and the abort poll
// that TFiler calls back after every block.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "dos_name_map.h"
#include "latin1.h"
#include "local_files.h"
#include "local_name.h"
#include "main1.h"
#include "transfer_lock.h"
#include "transfer_log.h"

namespace {

void PauseAfterFailedFile() {
  // Blocks the thread on purpose: the failure stays readable in the status bar.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
}

}  // namespace

QString TParlane::RemoteText(const std::string& bytes) {
  return QString::fromStdString(filer::Latin1ToUtf8(bytes));
}

std::string TParlane::RemoteBytes(const QString& text) {
  return filer::Utf8ToLatin1(text.toStdString());
}

std::string TParlane::LocalBytes(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

std::string TParlane::LocalPath(const QString& name) const {
  QString dir = LocalDir->Directory();
  if (!dir.endsWith('/')) dir += '/';
  return LocalBytes(name.startsWith('/') ? name : dir + name);
}

QString TParlane::DescribeResult(filer::OperationResult result, bool to_palmtop) {
  return QString::fromStdString(filer::DescribeTransferResult(
      result, to_palmtop ? filer::TransferDirection::kSend : filer::TransferDirection::kReceive));
}

void TParlane::ShowTransferLog() {
  // "Errors during transfer!" points here: the log names each failed file and why.
  TransferLogPanel->show();
}

QString TParlane::LocalBaseName(const QString& name) { return name.mid(name.lastIndexOf('/') + 1); }

int64_t TParlane::LocalFileSize(const std::string& file_name) {
  std::string path = file_name;
  if (!path.empty() && path.front() != '/') path = LocalPath(QFile::decodeName(path.c_str()));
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
    if (QWidget* under = ProgressBar->parentWidget()) under->repaint(ProgressBar->geometry());
    return;
  }
  if (start == -1) {
    // No total gives an empty bar.
    int64_t percent = 0;
    if (ProgressTotal > 0) percent = done * 100 / ProgressTotal;
    ProgressBar->setValue(static_cast<int>(std::clamp<int64_t>(percent, 0, 100)));
    ProgressBar->repaint();
    return;
  }
  ProgressBar->setMinimum(static_cast<int>(start));
  ProgressBar->setMaximum(100);
  // A new file starts empty, not at the last file's end.
  ProgressBar->setValue(static_cast<int>(start));
  ProgressTotal = total;
  ProgressBar->show();
}

bool TParlane::TransferAborted() {
  AbortRequested = false;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return AbortRequested || QuitRequested;
}

void TParlane::AbortButtonClick() { AbortRequested = true; }

std::vector<filer::DosNameMap::Existing> TParlane::RemoteNamesHere() const {
  std::vector<filer::DosNameMap::Existing> names;
  for (const filer::TFileListEntry& entry : RemoteList)
    if (entry.Name != "." && entry.Name != "..")
      names.push_back({entry.Name, !IsFile(entry.Object)});
  return names;
}

void TParlane::btn2RemoteClick() {
  std::vector<QString> names;
  for (int i = 0; i < LocalFiles->Count(); ++i)
    if (LocalFiles->Selected(i)) names.push_back(LocalFiles->Text(i));
  CopyToRemote(names);
}

void TParlane::CopyToRemote(const std::vector<QString>& names) {
  if (!RemoteCommandReady("Change to the destination directory first!")) return;
  const std::string destination = RemotePath;

  TransferLock lock(*this);
  SetWaitCursor();
  AbortButton->show();
  AbortButton->repaint();
  bool errors = false;
  QStringList removed;
  // DOS keeps 8.3 names and would cut two long names to one, the second file replacing
  // the first: each file goes under the name DOS would make of its name, or the first
  // free BASE~N.EXT where that name belongs to another entry of the directory.
  filer::DosNameMap dos_names(RemoteNamesHere());
  QStringList mapped;
  for (const QString& name : names) {
    if (QuitRequested) {
      errors = true;
      break;
    }
    const QString base = LocalBaseName(name);
    const std::string dos = dos_names.Assign(LocalBytes(base), false);
    const bool renamed = !dos.empty() && !filer::SameDosName(LocalBytes(base), dos);
    if (renamed) mapped << base + " -> " + RemoteText(dos);
    SetMessage(QString("Copying %1 to %2").arg(base, RemoteText(destination)) +
               (renamed ? " as " + RemoteText(dos) : QString()));
    const std::string local = LocalPath(name);
    TransferProgress(0, LocalFileSize(local), 0);
    // PutFile's work with the local name made absolute, and no reliance on the process's
    // current directory.
    const std::string remote = destination + dos;
    QElapsedTimer clock;
    clock.start();
    const filer::OperationResult result =
        dos.empty() ? filer::OperationResult::kOpenFailed
                    : Filer->PutFileAs(filer::LocalPath(local), filer::RemotePath(remote));
    LogTransfer(
        {true, base, LocalFileSize(local), clock.elapsed(), result == filer::OperationResult::kSent,
         result == filer::OperationResult::kSent ? QString() : DescribeResult(result, true)});
    // A file that stopped half-way would pass for a whole one on the palmtop.
    if (filer::TFiler::LeavesPartialRemoteFile(result)) {
      (void)Filer->DiscardPartialRemoteFile(remote);  // the listing read below tells
      removed << RemoteText(dos);
    }
    if (result == filer::OperationResult::kAborted) {
      errors = true;
      TransferProgress(0, 0, 0);
      break;
    }
    if (result != filer::OperationResult::kSent) {
      errors = true;
      SetMessage("Couldn't copy " + LocalBaseName(name));
      PauseAfterFailedFile();
    }
    TransferProgress(0, 0, 0);
  }
  LocalFiles->Update();
  // The remote pane shows what the palmtop now holds, and tells whether the incomplete
  // files are gone.
  QStringList left;
  if (!names.empty() && Filer->IsConnected() && ReadRemoteDir(destination)) {
    ShowRemoteList();
    for (const QString& name : removed)
      if (FindRemoteEntry(RemoteBytes(name))) left << name;
  }
  QString outcome = errors ? "Errors during transfer!" : "Items copied";
  if (!left.isEmpty()) {
    outcome += " Incomplete file left on the palmtop: " + left.join(", ");
  } else if (!removed.isEmpty()) {
    outcome += " Incomplete file removed from the palmtop: " + removed.join(", ");
  }
  if (!mapped.isEmpty()) outcome += " Names for DOS: " + mapped.join(", ");
  SetMessage(outcome);
  if (errors) ShowTransferLog();
  SetNormalCursor();
  AbortButton->hide();
}

void TParlane::btn2LocalClick() {
  if (!RemoteCommandReady("Cannot copy whole drive!")) return;
  QString destination = LocalDir->Directory();
  if (!destination.endsWith('/')) destination += '/';
  std::vector<std::string> names, with_trees;
  bool directories = false;
  for (int row = 0; row < RowCount(); ++row) {
    if (!RowSelected(row)) continue;
    const std::string caption = RowCaption(row);
    const filer::TFileObject* entry = FindRemoteEntry(caption);
    if (!entry) continue;
    if (IsFile(*entry)) {
      names.push_back(caption);
    } else if (caption != "." && caption != "..") {
      directories = true;
    } else {
      continue;
    }
    with_trees.push_back(caption);
  }
  // A directory row is copied with its tree, and then the whole selection as one plan.
  if (directories) return CopyRemoteTreesToLocal(with_trees);

  bool errors = false;
  TransferLock lock(*this);
  SetWaitCursor();
  AbortButton->show();
  AbortButton->repaint();
  for (const std::string& name : names) {
    if (QuitRequested) {
      errors = true;
      break;
    }
    const filer::TFileObject* entry = FindRemoteEntry(name);
    TransferProgress(0, entry ? entry->Size() : 0, 0);
    SetMessage(QString("Copying %1 to %2").arg(RemoteText(name), destination));
    // A name from the far end that would put the file anywhere but in the destination
    // directory is not copied: it fails like any other file. So does a file the local
    // disk cannot hold (full, or over a size limit): the link is fine, the copy goes on,
    // and no part of the file is left behind.
    filer::OperationResult result = filer::OperationResult::kLocalCreate;
    QString cause;
    QElapsedTimer clock;
    clock.start();
    if (const auto unsafe = filer::UnsafeLocalNameReason(name)) {
      cause = QString::fromStdString(*unsafe);
    } else {
      try {
        result = Filer->GetFile(filer::RemotePath(RemotePath + name),
                                filer::LocalPath(LocalBytes(destination) + name),
                                entry ? std::optional<uint32_t>(entry->Size()) : std::nullopt);
      } catch (const filer::EInOutError& e) {
        cause = QString::fromLocal8Bit(e.what());
      }
    }
    LogTransfer({false, RemoteText(name), entry ? entry->Size() : 0, clock.elapsed(),
                 result == filer::OperationResult::kReceived,
                 result == filer::OperationResult::kReceived ? QString()
                 : cause.isEmpty()                           ? DescribeResult(result, false)
                                                             : cause});
    if (result == filer::OperationResult::kAborted) {
      errors = true;
      TransferProgress(0, 0, 0);
      break;
    }
    if (result != filer::OperationResult::kReceived) {
      QString text = "Couldn't copy file: " + RemoteText(name) + "!";
      if (!cause.isEmpty()) text += "\n" + cause;
      ShowMessageBox("Error", text, QMessageBox::Critical);
      errors = true;
    }
    TransferProgress(0, 0, 0);
  }
  LocalFiles->Update();
  SetMessage(errors ? "Errors during transfer!" : "Items copied");
  if (errors) ShowTransferLog();
  SetNormalCursor();
  AbortButton->hide();
}
