// The remote pane: the drive list, reading and showing a remote directory, the remote
// path, moving between directories, sorting, and the pane's file commands on the palmtop.
#include "remote_pane.h"

#include <QHeaderView>
#include <algorithm>
#include <stdexcept>

#include "confirm_walk.h"
#include "entry_format.h"
#include "link_worker.h"
#include "local_name.h"
#include "misc1.h"
#include "pane_images.h"
#include "stop_request.h"
#include "transfer_lock.h"
#include "window_frame.h"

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

TRemotePane::TRemotePane(TWindowFrame& frame, QObject* parent, TLinkWorker& link, QTreeWidget* list,
                         QWidget* abort)
    : QObject(parent), w_(frame), link_(link), list_(list), abort_(abort) {
  setObjectName("RemotePane");
  // The pane's four images, in the order of TRemoteImage.
  for (TPaneImage image :
       {TPaneImage::kClosedFolder, TPaneImage::kOpenFolder, TPaneImage::kFile, TPaneImage::kDrive})
    images_.append(PaneImage(image));
  // The pane starts on the drive list, where one drive is chosen at a time.
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
}

void TRemotePane::AddRemoteRow(const std::string& caption, int image, const QString& size,
                               const QString& date, const QString& attrs) {
  auto* row = new QTreeWidgetItem(list_, {RemoteText(caption), size, date, attrs});
  row->setData(0, kNameRole, QByteArray(caption.data(), static_cast<qsizetype>(caption.size())));
  if (image >= 0 && image < images_.size()) row->setIcon(0, images_[image]);
}

void TRemotePane::ShowDriveList() {
  Tagged(":a1", [this] {
    list_->clear();
    at_drive_list_ = true;
    for (char letter = 'A'; letter <= 'F'; ++letter)
      AddRemoteRow(std::string("Drive ") + letter + ":", imgDrive, "", "", "");
    ShowCurrentRow(next_current_, 0);
    next_current_.clear();
    shown_path_.clear();
  });
}

bool TRemotePane::ReadRemoteDir(const std::string& path) {
  w_.SetWaitCursor();
  w_.SetMessage(RemoteText(path));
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
    TransferLock lock(w_);
    ShownWhile abort(abort_);
    const QString shown = RemoteText(path);
    try {
      const size_t before = listing.size();
      whole = link_.Run([&](filer::TFiler& filer) {
        const bool all = filer.ReadDirectory(path + "*.*", listing, [&](size_t entries) {
          link_.Post([this, shown, entries] { w_.SetMessage(ReadingMessage(shown, entries)); });
          return !link_.AbortRequested();
        });
        unserved = all && listing.size() == before && filer.LastSearchStatus() == kDosInvalidDrive;
        return all;
      });
    } catch (const filer::EStopped&) {
      // Abort ended a wait in the middle of a reply: the link is connected afresh, and
      // the pane and the path stay as they were.
      w_.RecoverAfterStop();
      whole = false;
    } catch (const std::exception&) {
      // The partial listing is dropped; the pane and the path stay as they were.
      w_.SetMessage("Error getting directory!");
      w_.SetNormalCursor();
      return false;
    }
  }
  if (unserved) {
    // Not an empty drive: the pane and the path stay as they were.
    w_.SetMessage("The palmtop has no drive " + RemoteText(path.substr(0, 2)) + "!");
    w_.SetNormalCursor();
    return false;
  }
  if (!whole) {
    // Stopped: the pane and the path stay as they were.
    w_.SetMessage("Reading stopped");
    w_.SetNormalCursor();
    return false;
  }
  entries_ = std::move(listing);
  UpdateCaption(path);
  w_.SetMessage("Read directory");
  w_.SetNormalCursor();
  return true;
}

QString TRemotePane::ReadingMessage(const QString& directory, size_t entries) {
  // One pass of arg: a '%' in a name is no place marker.
  return QString("Reading %1... (%2 entries)").arg(directory, QString::number(entries));
}

void TRemotePane::ShowRemoteList() {
  // The current row stays where it was (by name, else by place), or goes to the directory
  // just left: the keyboard goes on from there.
  const bool same_directory = path_ == shown_path_;
  shown_path_ = path_;
  const int current_at = same_directory ? list_->indexOfTopLevelItem(list_->currentItem()) : 0;
  const std::string current = !next_current_.empty() ? next_current_
                              : same_directory       ? RowCaption(current_at)
                                                     : std::string();
  next_current_.clear();
  list_->clear();
  for (const filer::TFileListEntry* row : SortedRemoteList()) {
    const filer::TFileListEntry& entry = *row;
    const filer::TFileObject& obj = entry.Object;
    AddRemoteRow(entry.Name, IsFile(obj) ? imgFile : imgClosedFolder, QString::number(obj.Size()),
                 QString::fromStdString(filer::DateText(obj)),
                 QString::fromStdString(filer::AttributeLetters(obj)));
  }
  ShowCurrentRow(current, current_at);
}

void TRemotePane::ShowCurrentRow(const std::string& name, int at) {
  QTreeWidgetItem* row = nullptr;
  for (int i = 0; i < RowCount() && !name.empty() && !row; ++i)
    if (RowCaption(i) == name) row = list_->topLevelItem(i);
  if (!row && RowCount() > 0) row = list_->topLevelItem(std::clamp(at, 0, RowCount() - 1));
  if (!row) return;
  list_->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
  list_->scrollToItem(row);
}

void TRemotePane::UpdateCaption(const std::string& path) {
  path_ = path;
  emit PathChanged(RemoteText(path));
}

std::string TRemotePane::MakeRemotePath(const std::string& from, const std::string& name) {
  if (name == "..") {
    // Everything up to and including the last backslash but one.
    const size_t last = from.find_last_of('\\');
    if (last == std::string::npos || last == 0) return from;
    const size_t before = from.find_last_of('\\', last - 1);
    return before == std::string::npos ? from : from.substr(0, before + 1);
  }
  return from + name + "\\";
}

bool TRemotePane::IsFile(const filer::TFileObject& entry) {
  return !entry.Attributes().Contains(filer::TFileAttr::ftDirectory);
}

const filer::TFileObject* TRemotePane::FindRemoteEntry(const std::string& caption) const {
  return FindEntry(entries_, caption);
}

const filer::TFileObject* TRemotePane::FindEntry(const filer::TFileList& listing,
                                                 const std::string& caption) {
  for (const filer::TFileListEntry& entry : listing)
    if (SameNameIgnoringCase(entry.Name, caption)) return &entry.Object;
  return nullptr;
}

int TRemotePane::RowCount() const { return list_->topLevelItemCount(); }

std::string TRemotePane::RowCaption(int row) const {
  const QTreeWidgetItem* item = list_->topLevelItem(row);
  return item ? item->data(0, kNameRole).toByteArray().toStdString() : std::string();
}

bool TRemotePane::RowSelected(int row) const {
  const QTreeWidgetItem* item = list_->topLevelItem(row);
  return item && item->isSelected();
}

bool TRemotePane::RemoteCommandReady(const QString& at_drive_list) {
  if (w_.LinkHeld()) return false;
  if (!link_.Filer().IsConnected()) {
    w_.SetMessage("No connection!");
    return false;
  }
  if (at_drive_list_) {
    w_.SetMessage(at_drive_list);
    return false;
  }
  return true;
}

void TRemotePane::RemoteFilesDblClick() {
  if (w_.LinkHeld()) return;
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
    w_.SetMessage("Nothing selected!");
    return;
  }
  const bool connected = Tagged(":02", [this] { return link_.Filer().IsConnected(); });
  if (!connected) {
    w_.SetMessage("No connection!");
    return;
  }
  if (at_drive_list_) {
    const bool entered = Tagged(":1", [&] {
      const std::string path = std::string(1, static_cast<char>('A' + first)) + ":\\";
      if (!ReadRemoteDir(path)) return false;
      list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
      at_drive_list_ = false;
      return true;
    });
    if (!entered) return;
  } else {
    if (selected > 1) {
      w_.SetMessage("Cannot change to several directories!");
      return;
    }
    std::string path;
    const bool go_on = Tagged(":2", [&] {
      const std::string name = RowCaption(first);
      if (IsDriveRoot(path_) && name == "..") {
        next_current_ = std::string("Drive ") + path_.substr(0, 2);
        ShowDriveList();
        UpdateCaption("");
        return false;
      }
      path = MakeRemotePath(path_, name);
      // Going up, the directory left is the current row there.
      if (name == "..") {
        const size_t end = path_.size() - 1;
        const size_t start = path_.find_last_of('\\', end - 1);
        if (start != std::string::npos) next_current_ = path_.substr(start + 1, end - start - 1);
      }
      const filer::TFileObject* entry = FindRemoteEntry(name);
      if (entry && IsFile(*entry)) {
        w_.SetMessage("Cannot CD to a file!");
        return false;
      }
      if (path.size() > kMaxRemotePath) {
        w_.SetMessage("Path too long!");
        return false;
      }
      return true;
    });
    if (!go_on) return;
    if (!Tagged(":3", [&] { return ReadRemoteDir(path); })) return;
  }
  Tagged(":4", [this] { ShowRemoteList(); });
}

void TRemotePane::ShowDetails(bool details) {
  // Report style: the header and all four columns; small icons: the caption and the image.
  list_->setHeaderHidden(!details);
  for (int column = 1; column < 4; ++column) list_->setColumnHidden(column, !details);
}

void TRemotePane::btnNewRemoteClick() {
  if (!RemoteCommandReady("Cannot create a new drive!")) return;
  TMisc2Dlg& dlg = TheMisc2Dlg();
  std::string made;
  bool there = true;  // the palmtop's search shows the directory
  if (dlg.Ask("New directory...", "Path:", RemoteText(path_), "New directory:", "")) {
    made = RemoteBytes(dlg.NewName->text());
    const std::string path = path_ + made;
    there = link_.Run([&path](filer::TFiler& filer) { return filer.MakeDirectory(path); });
  }
  if (!ReadRemoteDir(path_)) return;
  ShowRemoteList();
  if (made.empty()) return;
  // The palmtop answers without saying whether it made the directory: say why not.
  const filer::TFileObject* entry = FindRemoteEntry(made);
  if (entry && IsFile(*entry)) {
    w_.SetMessage("Couldn't make " + RemoteText(made) + ": a file of that name is there");
  } else if (!there) {
    w_.SetMessage("Couldn't make " + RemoteText(made) +
                  ": the palmtop made no directory of that name (is it an 8.3 DOS name that is "
                  "not taken?)");
  } else {
    ShowCurrentRow(made, 0);
  }
}

void TRemotePane::btnDelRemoteClick() {
  // The delete command shows no hourglass while it asks.
  RemoveRemoteEntries(false, "delete", "Deleting ", "Items deleted",
                      [this](int row) { return RowSelected(row); });
}

void TRemotePane::btnRMDirRemoteClick() {
  RemoveRemoteEntries(true, "remove", "Removing ", "Items removed", [this](int row) {
    if (!RowSelected(row)) return false;
    const filer::TFileObject* entry = FindRemoteEntry(RowCaption(row));
    return entry != nullptr && !IsFile(*entry);
  });
}

void TRemotePane::RemoveRemoteEntries(bool wait_cursor, const QString& verb, const QString& doing,
                                      const QString& done, const std::function<bool(int)>& chosen) {
  if (!RemoteCommandReady("Cannot remove a drive!")) return;
  if (wait_cursor) {
    w_.SetWaitCursor();
  } else {
    w_.SetNormalCursor();
  }
  // A directory that is not empty or a read-only file stays: each delete says so.
  std::vector<std::string> kept;
  const bool finished = ConfirmWalk(
      RowCount(), verb, chosen, [this](int row) { return RemoteText(RowCaption(row)); },
      [this, &doing, &kept](int row) {
        const std::string caption = RowCaption(row);
        w_.SetMessage(doing + RemoteText(caption));
        const std::string path = path_ + caption;
        if (!link_.Run([&path](filer::TFiler& filer) { return filer.DeleteEntry(path); }))
          kept.push_back(caption);
      });
  if (!finished) {
    w_.SetNormalCursor();
    return;
  }
  if (!ReadRemoteDir(path_)) return;
  ShowRemoteList();
  QStringList still_there;
  for (const std::string& caption : kept) still_there << RemoteText(caption);
  w_.SetMessage(still_there.isEmpty() ? done
                                      : "Couldn't " + verb + " " + still_there.join(", ") + "!");
  w_.SetNormalCursor();
}

bool TRemotePane::OpenDirectory(const std::string& path) {
  if (!ReadRemoteDir(path)) return false;
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  at_drive_list_ = false;
  ShowRemoteList();
  return true;
}

void TRemotePane::ShowListing(filer::TFileList listing, const std::string& path) {
  entries_ = std::move(listing);
  UpdateCaption(path);
  ShowRemoteList();
}

void TRemotePane::RemoteUpClick() {
  if (w_.LinkHeld() || at_drive_list_) return;
  // The ".." row does what going up means on every level, the drive list above a root.
  for (int row = 0; row < RowCount(); ++row) {
    if (RowCaption(row) != "..") continue;
    list_->clearSelection();
    list_->topLevelItem(row)->setSelected(true);
    RemoteFilesDblClick();
    return;
  }
}

void TRemotePane::Refresh() {
  if (w_.LinkHeld() || !link_.Filer().IsConnected() || at_drive_list_) return;
  if (ReadRemoteDir(path_)) ShowRemoteList();
}

void TRemotePane::SortRemoteBy(int column) {
  if (w_.TransferRunning() || at_drive_list_) return;
  sort_.Click(column);
  list_->header()->setSortIndicatorShown(true);
  list_->header()->setSortIndicator(column,
                                    sort_.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  ShowRemoteList();
}

std::vector<const filer::TFileListEntry*> TRemotePane::SortedRemoteList() const {
  std::vector<TRowKey> keys;
  for (const filer::TFileListEntry& entry : entries_) {
    const filer::TFileObject& obj = entry.Object;
    keys.push_back({entry.Name == ".." ? TRowGroup::kParent
                    : IsFile(obj)      ? TRowGroup::kFile
                                       : TRowGroup::kDirectory,
                    entry.Name, obj.Size(), obj.Year() * 10000 + obj.Month() * 100 + obj.Day(),
                    obj.Attr});
  }
  std::vector<const filer::TFileListEntry*> rows;
  for (size_t i : SortedOrder(keys, sort_)) rows.push_back(&entries_[i]);
  return rows;
}

std::vector<filer::DosNameMap::Existing> TRemotePane::RemoteNamesHere() const {
  std::vector<filer::DosNameMap::Existing> names;
  for (const filer::TFileListEntry& entry : entries_)
    if (entry.Name != "." && entry.Name != "..")
      names.push_back({entry.Name, !IsFile(entry.Object)});
  return names;
}

QString TRemotePane::RemoteText(const std::string& bytes) {
  return QString::fromStdString(filer::Printable(bytes));
}

std::string TRemotePane::RemoteBytes(const QString& text) { return text.toStdString(); }
