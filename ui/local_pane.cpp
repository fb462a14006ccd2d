/*
 * Fills the local side of the window: a directory tree, a drive box and a file list.
 * TDirectoryListBox::SetDirectory is the hub: it moves the process's current directory, refills
 * the tree, passes the path to the attached file list and emits DirectoryChanged, from which the
 * drive box picks its volume. Choosing a drive leads back into SetDirectory. Both lists also watch
 * the directory on disk and refill when it changes.
 */
#include "local_pane.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "pane_images.h"

namespace {

// Each tree row carries its full path, used when the row is chosen, and its depth, used by the
// delegate for drawing.
constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndent = 8;

// Draws each row of the directory list shifted right by its level in the tree.
class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shifted(option);
    // Only the left edge moves, so a row at level 2 starts 16 pixels in and still ends at the
    // list's right edge.
    shifted.rect.adjust(index.data(kLevelRole).toInt() * kIndent, 0, 0, 0);
    QStyledItemDelegate::paint(painter, shifted, index);
  }
};

// File systems that hold no user files and would only clutter the drive box.
bool IsPseudoVolume(const QStorageInfo& volume) {
  static const QList<QByteArray> kPseudo = {
      "proc",    "sysfs",      "devpts",  "cgroup",      "cgroup2",  "mqueue",
      "bpf",     "securityfs", "debugfs", "tracefs",     "pstore",   "configfs",
      "fusectl", "hugetlbfs",  "autofs",  "binfmt_misc", "devtmpfs", "nsfs"};
  if (kPseudo.contains(volume.fileSystemType())) return true;
  const QString root = volume.rootPath();
  for (const char* prefix : {"/proc", "/sys", "/dev", "/run"}) {
    const QString p = prefix;
    // Adding the slash limits the match to whole path components: "/dev/shm" is dropped, but
    // "/devices" is kept.
    if (root == p || root.startsWith(p + "/")) return true;
  }
  // A mount point can also be a single file, which could not be opened as a directory.
  return !QFileInfo(root).isDir();
}

}  // namespace

// ---- TDirectoryListBox ----

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new IndentDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemActivated, this, &TDirectoryListBox::Choose);
  // Subdirectories made or removed by another program appear and go.
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    // While the directory exists, only the rows are rebuilt, with no signal and no change of the
    // current directory; once it is gone, Update climbs to an ancestor.
    if (QFileInfo(directory_).isDir()) {
      Fill();
    } else {
      Update();
    }
  });
}

// Every check that can refuse comes before the first change to the members, so a false return
// leaves the directory, the watcher and the rows as they were. The signal goes out last, when both
// lists already show the new directory.
bool TDirectoryListBox::SetDirectory(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  if (!info.isAbsolute() || !info.isDir() || !info.isExecutable() || !info.isReadable())
    return false;
  const QString clean = QDir::cleanPath(info.absoluteFilePath());
  if (!QDir::setCurrent(clean)) return false;
  directory_ = clean;
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  watcher_.addPath(directory_);
  Fill();
  if (files_) files_->SetDirectory(directory_);
  emit DirectoryChanged(directory_);
  return true;
}

void TDirectoryListBox::Update() {
  // The directory may have gone meanwhile; then the nearest ancestor that still exists.
  QString dir = directory_;
  while (!dir.isEmpty() && !SetDirectory(dir)) {
    // The root is its own parent, so without this exit the loop would never end if "/" were
    // refused. For a vanished "/a/b/c" the tries are "/a/b/c", "/a/b", "/a" and then "/".
    if (dir == "/") return;
    dir = QFileInfo(dir).path();
  }
}

void TDirectoryListBox::Fill() {
  clear();
  const QIcon open = PaneImage(TPaneImage::kOpenFolder);
  const QIcon closed = PaneImage(TPaneImage::kClosedFolder);
  // The path from the root down, one open folder a level; then the subdirectories.
  QStringList parts = directory_.split('/', Qt::SkipEmptyParts);
  QString path = "/";
  auto add = [this](const QIcon& icon, const QString& text, const QString& full, int level) {
    auto* item = new QListWidgetItem(icon, text, this);
    item->setData(kPathRole, full);
    item->setData(kLevelRole, level);
    return item;
  };
  QListWidgetItem* current = add(open, "/", "/", 0);
  int level = 0;
  for (const QString& part : parts) {
    // The root already ends in a slash, hence the special case. For "/home/ann" the rows are "/"
    // at level 0, "home" at 1 and "ann" at 2, with the subdirectories at 3.
    path = path == "/" ? "/" + part : path + "/" + part;
    current = add(open, part, path, ++level);
  }
  const QStringList subdirs =
      QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QString& sub : subdirs)
    add(closed, sub, directory_ == "/" ? "/" + sub : directory_ + "/" + sub, level + 1);
  // Selects the row of the open directory, so SelectedPath returns that directory until the user
  // picks another row.
  setCurrentItem(current);
}

QString TDirectoryListBox::SelectedPath() const {
  const QList<QListWidgetItem*> chosen = selectedItems();
  return chosen.isEmpty() ? directory_ : chosen.front()->data(kPathRole).toString();
}

void TDirectoryListBox::Choose(QListWidgetItem* item) {
  // SetDirectory refills the list and thereby deletes item, so item must not be used after this
  // call.
  if (item) SetDirectory(item->data(kPathRole).toString());
}

// ---- TDriveComboBox ----

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  Update();
  // The activated signal comes only from the user's choice. The setCurrentIndex calls in Update
  // and SelectVolumeOf therefore don't reach Choose, and following a directory change cannot start
  // another one.
  connect(this, &QComboBox::activated, this, &TDriveComboBox::Choose);
}

void TDriveComboBox::Update() {
  // Read before clear() drops the entries; if that volume is no longer mounted, the box falls back
  // to "/" at index 0.
  const QString chosen = Drive();
  QStringList roots = {"/"};
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady() || IsPseudoVolume(volume)) continue;
    if (!roots.contains(volume.rootPath())) roots << volume.rootPath();
  }
  // Sorting starts at the second entry, which keeps "/" first.
  std::sort(roots.begin() + 1, roots.end());
  clear();
  const QIcon drive = PaneImage(TPaneImage::kDrive);
  for (const QString& root : roots) addItem(drive, root, root);
  const int at = findData(chosen);
  setCurrentIndex(at >= 0 ? at : 0);
}

QString TDriveComboBox::Drive() const { return currentData().toString(); }

void TDriveComboBox::SelectVolumeOf(const QString& path) {
  int best = -1;
  int best_len = -1;
  for (int i = 0; i < count(); ++i) {
    const QString root = itemData(i).toString();
    const bool holds = root == "/" || path == root || path.startsWith(root + "/");
    // The longest matching root wins: with "/" and "/home" listed, "/home/ann" selects "/home" (5
    // characters against 1), while "/homework" matches only "/".
    if (holds && root.size() > best_len) {
      best = i;
      best_len = static_cast<int>(root.size());
    }
  }
  if (best >= 0) setCurrentIndex(best);
}

void TDriveComboBox::SetDirList(TDirectoryListBox* dir) {
  dir_ = dir;
  connect(dir_, &TDirectoryListBox::DirectoryChanged, this, [this](const QString& path) {
    // The volume must be selected first, because Drive() on the next line supplies the key under
    // which the path is remembered.
    SelectVolumeOf(path);
    last_dir_[Drive()] = path;
  });
}

void TDriveComboBox::Choose(int index) {
  if (!dir_ || index < 0) return;
  const QString root = itemData(index).toString();
  const QString last = last_dir_.value(root);
  // Returns to the directory last open on that volume, or to the volume's root if none is
  // remembered or SetDirectory refuses it.
  if (last.isEmpty() || !dir_->SetDirectory(last)) dir_->SetDirectory(root);
}

// ---- TFileListBox ----

TFileListBox::TFileListBox(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(3);
  setHeaderLabels({"Name", "Size", "Date"});
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // Rows are added already ordered by Update. The widget's own sorting would compare the displayed
  // text and put "1000" before "99".
  setSortingEnabled(false);
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header()->setSectionsClickable(true);
  connect(header(), &QHeaderView::sectionClicked, this, &TFileListBox::SortBy);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Follow(); });
}

void TFileListBox::SetDirectory(const QString& path) {
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  directory_ = path;
  if (!directory_.isEmpty()) watcher_.addPath(directory_);
  Update();
}

// Refills the list without losing the user's place. Update deletes all rows, so the selection is
// kept as names and matched again afterwards; a file that was deleted or renamed drops out of it.
// SetDirectory calls Update directly, so a newly opened directory starts with nothing selected.
void TFileListBox::Follow() {
  QStringList chosen;
  for (const QTreeWidgetItem* it : selectedItems()) chosen << it->text(colName);
  const int scrolled = verticalScrollBar()->value();
  Update();
  for (int i = 0; i < Count(); ++i)
    if (chosen.contains(Text(i))) topLevelItem(i)->setSelected(true);
  verticalScrollBar()->setValue(scrolled);
}

void TFileListBox::Update() {
  clear();
  if (directory_.isEmpty()) return;
  const QIcon file = PaneImage(TPaneImage::kFile);
  const QFileInfoList found =
      QDir(directory_)
          .entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  std::vector<TRowKey> keys;
  for (const QFileInfo& info : found)
    keys.push_back({TRowGroup::kFile, QFile::encodeName(info.fileName()).toStdString(), info.size(),
                    info.lastModified().toSecsSinceEpoch(), 0});
  // SortedOrder gives indexes into keys that are used on found, so the two must stay parallel, one
  // key for each file in the same order.
  for (size_t i : SortedOrder(keys, sort_)) {
    const QFileInfo& info = found[static_cast<qsizetype>(i)];
    auto* row = new QTreeWidgetItem(this, {info.fileName(), QString::number(info.size()),
                                           info.lastModified().toString("yyyy-MM-dd hh:mm")});
    row->setIcon(colName, file);
  }
}

void TFileListBox::SortBy(int column) {
  // Click must run first, since both the header arrow and the refill read the updated sort_.
  sort_.Click(column);
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(column, sort_.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  Follow();
}

bool TFileListBox::Selected(int i) const {
  // An index outside the list gives a null item, so Selected answers false and Text an empty
  // string.
  const QTreeWidgetItem* it = topLevelItem(i);
  return it && it->isSelected();
}

QString TFileListBox::Text(int i) const {
  const QTreeWidgetItem* it = topLevelItem(i);
  return it ? it->text(colName) : QString();
}

int TFileListBox::SelCount() const { return static_cast<int>(selectedItems().size()); }
