// The local pane's three linked controls: a drive box of file-system roots and mounted
// volumes, a directory list that shows the current directory's path and subdirectories
// (and makes it the process's current directory), and the list of that directory's files.
#pragma once

#include <QComboBox>
#include <QFileSystemWatcher>
#include <QListWidget>
#include <QMap>
#include <QString>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "row_order.h"

class TFileListBox;

// The current directory as a path, its ancestors and its subdirectories, one row each.
// Choosing a row (double-click or Enter) moves there; every move makes the directory the
// process's current directory and re-reads the linked file list.
class TDirectoryListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);
  // The absolute path shown, without a closing slash except at the root "/".
  QString Directory() const { return directory_; }
  // Moves to path (made absolute and clean); returns false and changes nothing when it
  // is not a directory that can be entered and listed.
  bool SetDirectory(const QString& path);
  // Reads the current directory again (and with it the file list).
  void Update();
  void SetFileList(TFileListBox* files) { files_ = files; }
  // The path of the row selected (an ancestor or a subdirectory), or Directory() when
  // no row is selected.
  QString SelectedPath() const;

 signals:
  void DirectoryChanged(const QString& path);

 private:
  void Fill();
  void Choose(QListWidgetItem* item);
  QString directory_;
  TFileListBox* files_ = nullptr;
  QFileSystemWatcher watcher_;
};

// The roots a local directory can start from: "/" and every mounted volume.
class TDriveComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TDriveComboBox(QWidget* parent = nullptr);
  // The root path of the volume chosen.
  QString Drive() const;
  // Chooses the volume that holds path (the deepest mount point that is a prefix).
  void SelectVolumeOf(const QString& path);
  // Links the box to its directory list: choosing a volume moves the list to the
  // directory last shown on that volume, or to its root.
  void SetDirList(TDirectoryListBox* dir);
  // Reads the mounted volumes again.
  void Update();

 private:
  void Choose(int index);
  TDirectoryListBox* dir_ = nullptr;
  QMap<QString, QString> last_dir_;  // volume root -> directory last shown there
};

// The files (no directories, no hidden files) of one directory, several selectable, with
// their sizes and dates. A click on a column header sorts by it (again: reversed); until
// then the files are in the order of their names.
class TFileListBox : public QTreeWidget {
  Q_OBJECT
 public:
  enum TColumn { colName = 0, colSize = 1, colDate = 2 };
  explicit TFileListBox(QWidget* parent = nullptr);
  void SetDirectory(const QString& path);
  QString Directory() const { return directory_; }
  // Reads the directory again; the selection is cleared.
  void Update();
  // Reads the directory again keeping the selection: the list follows the file system
  // (files another program writes or removes appear and go without a command).
  void Follow();
  // Number of items, whether item i is selected, and its text (a bare file name), in
  // the order shown.
  int Count() const { return topLevelItemCount(); }
  bool Selected(int i) const;
  QString Text(int i) const;
  int SelCount() const;
  // A click on the header of column: sorted by it, or the other way round when it was
  // the column already. The order holds across every later read of the directory.
  void SortBy(int column);
  const TSortState& Sort() const { return sort_; }

 private:
  QString directory_;
  QFileSystemWatcher watcher_;
  TSortState sort_;
};

class TWindowFrame;

// The local pane as one part of the window: its three controls (the window lays them
// out), the directory they show, names of that directory as paths, and the pane's own
// commands on this computer's files (new directory, rename, delete, up).
class TLocalPane : public QObject {
  Q_OBJECT
 public:
  TLocalPane(TWindowFrame& frame, QObject* parent, TDirectoryListBox* dir, TDriveComboBox* drives,
             TFileListBox* files);

  // The directory shown, as an absolute path.
  QString Directory() const { return dir_->Directory(); }
  // The stored directory of the settings (an absolute path as bytes); anything else, or
  // one that is gone, gives the home directory (and failing that the root).
  void SetLocalDirectory(const std::string& directory);
  // The names of the files selected, in the order shown.
  std::vector<QString> SelectedNames() const;
  // The file list read again (its selection cleared); with the directory list too.
  void Update() { files_->Update(); }
  void UpdateDirectories() { dir_->Update(); }
  // The path of the row the directory list has selected, or the directory shown.
  QString SelectedDirectory() const { return dir_->SelectedPath(); }

  // A name of the pane (bare, or with a directory part) as a path from the directory
  // shown; an absolute name stays as it is.
  std::string LocalPath(const QString& name) const;
  // A local name as the file system's bytes.
  static std::string LocalBytes(const QString& text);
  // The last part of a local name: what a file copied to the palmtop is named from.
  static QString LocalBaseName(const QString& name);

  // A delete removes the file for good instead of moving it to the trash.
  bool DeleteForGood() const { return delete_for_good_; }
  void SetDeleteForGood(bool for_good) { delete_for_good_ = for_good; }

  // ---- Commands ----
  void btnNewLocalClick();
  void btnRenLocalClick();
  void btnDelLocalClick();
  // Backspace: the directory above.
  void LocalUpClick();

 private:
  TWindowFrame& w_;
  TDirectoryListBox* dir_;
  TDriveComboBox* drives_;
  TFileListBox* files_;
  bool delete_for_good_ = false;
};
