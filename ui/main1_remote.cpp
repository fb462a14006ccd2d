// The remote pane: the drive list, reading and showing a remote directory, the remote
// path and the caption, and moving between directories.
#include <QHeaderView>
#include <algorithm>
#include <stdexcept>

#include "entry_format.h"
#include "main1.h"
#include "stop_request.h"
#include "transfer_lock.h"

namespace {

// The DOS status of a search on a drive that is not there.
constexpr uint16_t kDosInvalidDrive = 15;

// The longest remote path the palmtop takes: a buffer of 100 with its terminator.
constexpr size_t kMaxRemotePath = 99;

constexpr int kNameRole = Qt::UserRole;

// A drive root ("C:\\") is the only remote path this short; every directory below it is
// longer.
constexpr size_t kDriveRootLength = 3;
bool IsDriveRoot(const std::string& path) { return path.size() <= kDriveRootLength; }

// Raises again whatever fn raises, its text followed by tag.
template <typename Fn>
auto Tagged(const char* tag, Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(e.what()) + tag);
  }
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

void TParlane::AddRemoteRow(const std::string& caption, int image, const QString& size,
                            const QString& date, const QString& attrs) {
  auto* row = new QTreeWidgetItem(RemoteFiles, {RemoteText(caption), size, date, attrs});
  row->setData(0, kNameRole, QByteArray(caption.data(), static_cast<qsizetype>(caption.size())));
  if (image >= 0 && image < ImageList1.size()) row->setIcon(0, ImageList1[image]);
}

void TParlane::ShowDriveList() {
  Tagged(":a1", [this] {
    RemoteFiles->clear();
    AtDriveList = true;
    for (char letter = 'A'; letter <= 'F'; ++letter)
      AddRemoteRow(std::string("Drive ") + letter + ":", imgDrive, "", "", "");
    ShowCurrentRow(next_current_, 0);
    next_current_.clear();
    shown_remote_path_.clear();
  });
}

bool TParlane::ReadRemoteDir(const std::string& path) {
  SetWaitCursor();
  SetMessage(RemoteText(path));
  filer::TFileList listing;
  // A drive root has no ".." of its own: the pane adds one that leads back to the drives.
  if (IsDriveRoot(path)) {
    filer::TFileListEntry up;
    up.Name = "..";
    up.Object.Init(0x10, 0, 0);
    listing.push_back(up);
  }
  // The read runs on the link's thread; the window paints meanwhile, says how far the
  // read is, and Abort stops it. No other command on the link can start meanwhile.
  bool whole = false;
  bool unserved = false;  // a drive root the palmtop does not serve
  {
    TransferLock lock(*this);
    ShownWhile abort(AbortButton);
    const QString shown = RemoteText(path);
    try {
      const size_t before = listing.size();
      whole = Link->Run([&](filer::TFiler& filer) {
        const bool all = filer.ReadDirectory(path + "*.*", listing, [&](size_t entries) {
          Link->Post([this, shown, entries] { SetMessage(ReadingMessage(shown, entries)); });
          return !Link->AbortRequested();
        });
        unserved = all && listing.size() == before && filer.LastSearchStatus() == kDosInvalidDrive;
        return all;
      });
    } catch (const filer::EStopped&) {
      // Abort ended a wait in the middle of a reply: the link is connected afresh, and
      // the pane and the path stay as they were.
      RecoverAfterStop();
      whole = false;
    } catch (const std::exception&) {
      // The partial listing is dropped; the pane and the path stay as they were.
      SetMessage("Error getting directory!");
      SetNormalCursor();
      return false;
    }
  }
  if (unserved) {
    // Not an empty drive: the pane and the path stay as they were.
    SetMessage("The palmtop has no drive " + RemoteText(path.substr(0, 2)) + "!");
    SetNormalCursor();
    return false;
  }
  if (!whole) {
    // Stopped: the pane and the path stay as they were.
    SetMessage("Reading stopped");
    SetNormalCursor();
    return false;
  }
  RemoteList = std::move(listing);
  UpdateCaption(path);
  SetMessage("Read directory");
  SetNormalCursor();
  return true;
}

QString TParlane::ReadingMessage(const QString& directory, size_t entries) {
  // One pass of arg: a '%' in a name is no place marker.
  return QString("Reading %1... (%2 entries)").arg(directory, QString::number(entries));
}

void TParlane::ShowRemoteList() {
  // The current row stays where it was (by name, else by place), or goes to the directory
  // just left: the keyboard goes on from there.
  const bool same_directory = RemotePath == shown_remote_path_;
  shown_remote_path_ = RemotePath;
  const int current_at =
      same_directory ? RemoteFiles->indexOfTopLevelItem(RemoteFiles->currentItem()) : 0;
  const std::string current = !next_current_.empty() ? next_current_
                              : same_directory       ? RowCaption(current_at)
                                                     : std::string();
  next_current_.clear();
  RemoteFiles->clear();
  for (const filer::TFileListEntry* row : SortedRemoteList()) {
    const filer::TFileListEntry& entry = *row;
    const filer::TFileObject& obj = entry.Object;
    AddRemoteRow(entry.Name, IsFile(obj) ? imgFile : imgClosedFolder, QString::number(obj.Size()),
                 QString::fromStdString(filer::DateText(obj)),
                 QString::fromStdString(filer::AttributeLetters(obj)));
  }
  ShowCurrentRow(current, current_at);
}

void TParlane::ShowCurrentRow(const std::string& name, int at) {
  QTreeWidgetItem* row = nullptr;
  for (int i = 0; i < RowCount() && !name.empty() && !row; ++i)
    if (RowCaption(i) == name) row = RemoteFiles->topLevelItem(i);
  if (!row && RowCount() > 0) row = RemoteFiles->topLevelItem(std::clamp(at, 0, RowCount() - 1));
  if (!row) return;
  RemoteFiles->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
  RemoteFiles->scrollToItem(row);
}

void TParlane::UpdateCaption(const std::string& path) {
  RemotePath = path;
  setWindowTitle(path.empty() ? QString("Parlane") : RemoteText(path) + " - Parlane");
  ShowPaths();
}

std::string TParlane::MakeRemotePath(const std::string& name) {
  if (name == "..") {
    // Everything up to and including the last backslash but one.
    const size_t last = RemotePath.find_last_of('\\');
    if (last == std::string::npos || last == 0) return RemotePath;
    const size_t before = RemotePath.find_last_of('\\', last - 1);
    return before == std::string::npos ? RemotePath : RemotePath.substr(0, before + 1);
  }
  return RemotePath + name + "\\";
}

bool TParlane::IsFile(const filer::TFileObject& entry) {
  return !entry.Attributes().Contains(filer::TFileAttr::ftDirectory);
}

const filer::TFileObject* TParlane::FindRemoteEntry(const std::string& caption) const {
  for (const filer::TFileListEntry& entry : RemoteList)
    if (SameNameIgnoringCase(entry.Name, caption)) return &entry.Object;
  return nullptr;
}

int TParlane::RowCount() const { return RemoteFiles->topLevelItemCount(); }

std::string TParlane::RowCaption(int row) const {
  const QTreeWidgetItem* item = RemoteFiles->topLevelItem(row);
  return item ? item->data(0, kNameRole).toByteArray().toStdString() : std::string();
}

bool TParlane::RowSelected(int row) const {
  const QTreeWidgetItem* item = RemoteFiles->topLevelItem(row);
  return item && item->isSelected();
}

bool TParlane::RemoteCommandReady(const QString& at_drive_list) {
  if (LinkHeld()) return false;
  if (!Link->Filer().IsConnected()) {
    SetMessage("No connection!");
    return false;
  }
  if (AtDriveList) {
    SetMessage(at_drive_list);
    return false;
  }
  return true;
}

void TParlane::RemoteFilesDblClick() {
  if (LinkHeld()) return;
  int first = -1;
  int selected = 0;
  Tagged(":01", [&] {
    for (int row = 0; row < RowCount(); ++row) {
      if (!RowSelected(row)) continue;
      if (first < 0) first = row;
      ++selected;
    }
  });
  if (selected == 0) {
    SetMessage("Nothing selected!");
    return;
  }
  const bool connected = Tagged(":02", [this] { return Link->Filer().IsConnected(); });
  if (!connected) {
    SetMessage("No connection!");
    return;
  }
  if (AtDriveList) {
    const bool entered = Tagged(":1", [&] {
      const std::string path = std::string(1, static_cast<char>('A' + first)) + ":\\";
      if (!ReadRemoteDir(path)) return false;
      RemoteFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
      AtDriveList = false;
      return true;
    });
    if (!entered) return;
  } else {
    if (selected > 1) {
      SetMessage("Cannot change to several directories!");
      return;
    }
    std::string path;
    const bool go_on = Tagged(":2", [&] {
      const std::string name = RowCaption(first);
      if (IsDriveRoot(RemotePath) && name == "..") {
        next_current_ = std::string("Drive ") + RemotePath.substr(0, 2);
        ShowDriveList();
        UpdateCaption("");
        return false;
      }
      path = MakeRemotePath(name);
      // Going up, the directory left is the current row there.
      if (name == "..") {
        const size_t end = RemotePath.size() - 1;
        const size_t start = RemotePath.find_last_of('\\', end - 1);
        if (start != std::string::npos)
          next_current_ = RemotePath.substr(start + 1, end - start - 1);
      }
      const filer::TFileObject* entry = FindRemoteEntry(name);
      if (entry && IsFile(*entry)) {
        SetMessage("Cannot CD to a file!");
        return false;
      }
      if (path.size() > kMaxRemotePath) {
        SetMessage("Path too long!");
        return false;
      }
      return true;
    });
    if (!go_on) return;
    if (!Tagged(":3", [&] { return ReadRemoteDir(path); })) return;
  }
  Tagged(":4", [this] { ShowRemoteList(); });
}

void TParlane::Details1Click() {
  // Report style: the header and all four columns.
  RemoteFiles->setHeaderHidden(false);
  for (int column = 1; column < 4; ++column) RemoteFiles->setColumnHidden(column, false);
  Details1->setChecked(true);
}

void TParlane::SmallIcons1Click() {
  // Small icons: the caption and the image only.
  RemoteFiles->setHeaderHidden(true);
  for (int column = 1; column < 4; ++column) RemoteFiles->setColumnHidden(column, true);
  Details1->setChecked(false);
  SmallIcons1->setChecked(true);
}
