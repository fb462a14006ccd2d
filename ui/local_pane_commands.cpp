// The local pane's part of the window: the directory shown, its names as paths, and the
// file commands on this computer's side (rename, new directory, delete, up).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "confirm_walk.h"
#include "local_files.h"
#include "local_pane.h"
#include "misc1.h"
#include "window_frame.h"

namespace fs = std::filesystem;

namespace {

// Renames or moves one file as the platform's move call does: an existing file of the new
// name is never replaced (only the file itself may stand there, as in a rename to its own
// name), and a move to another file system copies the file and removes the original.
bool MoveLocalFile(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  std::error_code ec;
  const fs::file_status source = fs::symlink_status(from, ec);
  if (ec || !fs::exists(source)) return false;
  if (fs::exists(fs::symlink_status(to, ec))) {
    if (!fs::equivalent(from, to, ec) || ec) return false;
  }
  if (filer::local::ReplaceFile(from, to)) return true;
  if (errno != EXDEV || !fs::is_regular_file(source)) return false;
  if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec) return false;
  if (!fs::remove(from, ec) || ec) {
    fs::remove(to, ec);
    return false;
  }
  return true;
}

}  // namespace

TLocalPane::TLocalPane(TWindowFrame& frame, QObject* parent, TDirectoryListBox* dir,
                       TDriveComboBox* drives, TFileListBox* files)
    : QObject(parent), w_(frame), dir_(dir), drives_(drives), files_(files) {
  setObjectName("LocalPane");
  dir_->SetFileList(files_);
  drives_->SetDirList(dir_);
}

QString TLocalPane::LocalBaseName(const QString& name) {
  return name.mid(name.lastIndexOf('/') + 1);
}

std::string TLocalPane::LocalBytes(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

std::string TLocalPane::LocalPath(const QString& name) const {
  QString dir = dir_->Directory();
  if (!dir.endsWith('/')) dir += '/';
  return LocalBytes(name.startsWith('/') ? name : dir + name);
}

std::vector<QString> TLocalPane::SelectedNames() const {
  std::vector<QString> names;
  for (int i = 0; i < files_->Count(); ++i)
    if (files_->Selected(i)) names.push_back(files_->Text(i));
  return names;
}

void TLocalPane::SetLocalDirectory(const std::string& directory) {
  // The stored directory is an absolute path; anything else, or one that is gone, gives
  // the home directory (and failing that the root).
  if (dir_->SetDirectory(QFile::decodeName(directory.c_str()))) return;
  if (dir_->SetDirectory(QDir::homePath())) return;
  dir_->SetDirectory("/");
}

void TLocalPane::LocalUpClick() {
  const QString dir = dir_->Directory();
  if (dir != "/") dir_->SetDirectory(QFileInfo(dir).path());
}

void TLocalPane::btnRenLocalClick() {
  if (w_.TransferRunning()) return;
  const int selected = files_->SelCount();
  if (selected == 0) {
    w_.SetMessage("Nothing selected!");
    return;
  }
  if (selected != 1) {
    w_.SetMessage("Cannot rename multiple objects!");
    return;
  }
  QString name;
  for (int i = 0; i < files_->Count(); ++i)
    if (files_->Selected(i)) name = files_->Text(i);

  TMisc2Dlg& dlg = TheMisc2Dlg();
  if (!dlg.Ask("Rename...", "Old name:", name, "New name:", name)) return;
  const QString new_name = dlg.NewName->text();
  if (new_name.isEmpty() || !MoveLocalFile(LocalPath(dlg.OldName->text()), LocalPath(new_name))) {
    w_.SetMessage("Cannot rename file!");
    return;
  }
  files_->Update();
}

void TLocalPane::btnNewLocalClick() {
  if (w_.TransferRunning()) return;
  TMisc2Dlg& dlg = TheMisc2Dlg();
  if (!dlg.Ask("New directory...", "Path:", dir_->Directory(), "New directory:", "")) return;
  const QString name = dlg.NewName->text();
  // One level only, like the platform's call: a missing parent or an existing entry fails.
  if (name.isEmpty() || !filer::local::MakeDirectory(LocalPath(name)))
    w_.SetMessage("Error creating directory!");
  dir_->Update();
}

void TLocalPane::btnDelLocalClick() {
  if (w_.TransferRunning()) return;
  if (files_->SelCount() == 0) {
    w_.SetMessage("Nothing selected!");
    return;
  }
  // The names as chosen: the list follows the file system and may be read again while a
  // question is open.
  QStringList chosen;
  for (int i = 0; i < files_->Count(); ++i)
    if (files_->Selected(i)) chosen << files_->Text(i);
  // The desktop's trash lives in the user's data directory, which a fresh account may
  // not have yet.
  if (!delete_for_good_)
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  QStringList removed;
  bool refused = false;
  const bool finished = ConfirmWalk(
      static_cast<int>(chosen.size()), "delete", [](int) { return true; },
      [&chosen](int i) { return chosen[i]; },
      [this, &chosen, &removed, &refused](int i) {
        // Directories are refused, as the platform's delete call does; a file goes to the
        // desktop's trash unless the properties say to delete for good.
        const QString name = chosen[i];
        const std::string path = LocalPath(name);
        const QString file = QFile::decodeName(path.c_str());
        const bool done = delete_for_good_ ? filer::local::RemoveFile(path)
                                           : QFileInfo(file).isFile() && QFile::moveToTrash(file);
        if (done) {
          removed << name;
        } else {
          refused = true;
          w_.SetMessage("Cannot delete: " + name);
        }
      });
  // The last refusal stays; otherwise the message says where the files went.
  if (!refused && !removed.isEmpty())
    w_.SetMessage((delete_for_good_ ? "Deleted for good: " : "Moved to the trash: ") +
                  removed.join(", "));
  if (finished) files_->Update();
}
