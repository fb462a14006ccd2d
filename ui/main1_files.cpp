// File management commands of the main window on the local side: rename, new directory
// and delete.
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
#include "main1.h"
#include "misc1.h"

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

void TParlane::btnRenLocalClick() {
  if (TransferRunning) return;
  const int selected = LocalFiles->SelCount();
  if (selected == 0) {
    SetMessage("Nothing selected!");
    return;
  }
  if (selected != 1) {
    SetMessage("Cannot rename multiple objects!");
    return;
  }
  QString name;
  for (int i = 0; i < LocalFiles->Count(); ++i)
    if (LocalFiles->Selected(i)) name = LocalFiles->Text(i);

  TMisc2Dlg& dlg = TheMisc2Dlg();
  if (!dlg.Ask("Rename...", "Old name:", name, "New name:", name)) return;
  const QString new_name = dlg.NewName->text();
  if (new_name.isEmpty() || !MoveLocalFile(LocalPath(dlg.OldName->text()), LocalPath(new_name))) {
    SetMessage("Cannot rename file!");
    return;
  }
  LocalFiles->Update();
}

void TParlane::btnNewLocalClick() {
  if (TransferRunning) return;
  TMisc2Dlg& dlg = TheMisc2Dlg();
  if (!dlg.Ask("New directory...", "Path:", LocalDir->Directory(), "New directory:", "")) return;
  const QString name = dlg.NewName->text();
  // One level only, like the platform's call: a missing parent or an existing entry fails.
  if (name.isEmpty() || !filer::local::MakeDirectory(LocalPath(name)))
    SetMessage("Error creating directory!");
  LocalDir->Update();
}

void TParlane::btnDelLocalClick() {
  if (TransferRunning) return;
  if (LocalFiles->SelCount() == 0) {
    SetMessage("Nothing selected!");
    return;
  }
  // The names as chosen: the list follows the file system and may be read again while a
  // question is open.
  QStringList chosen;
  for (int i = 0; i < LocalFiles->Count(); ++i)
    if (LocalFiles->Selected(i)) chosen << LocalFiles->Text(i);
  // The desktop's trash lives in the user's data directory, which a fresh account may
  // not have yet.
  if (!DeleteForGood)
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
        const bool done = DeleteForGood ? filer::local::RemoveFile(path)
                                        : QFileInfo(file).isFile() && QFile::moveToTrash(file);
        if (done) {
          removed << name;
        } else {
          refused = true;
          SetMessage("Cannot delete: " + name);
        }
      });
  // The last refusal stays; otherwise the message says where the files went.
  if (!refused && !removed.isEmpty())
    SetMessage((DeleteForGood ? "Deleted for good: " : "Moved to the trash: ") +
               removed.join(", "));
  if (finished) LocalFiles->Update();
}
