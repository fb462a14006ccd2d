// The remote pane: the palmtop's drives and directories in one list. It keeps the
// directory shown (its path and its listing as the palmtop sent it), the order the rows
// are sorted in, and the current row across reads; it reads a directory over the link
// and carries out the pane's own commands (change directory, up, new directory, delete,
// remove directory). The window gives it the list widget and the frame's services (the
// status line, the cursor, the hold on the link's commands).
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "dos_name_map.h"
#include "filer.h"
#include "row_order.h"

class TWindowFrame;
class TLinkWorker;

class TRemotePane : public QObject {
  Q_OBJECT
 public:
  // The places of the pane's images in Images().
  enum TRemoteImage { imgClosedFolder = 0, imgOpenFolder = 1, imgFile = 2, imgDrive = 3 };

  // Works on list (the window's "RemoteFiles"); Abort (abort) is shown while a directory is
  // read. The pane starts on the drive list.
  TRemotePane(TWindowFrame& frame, QObject* parent, TLinkWorker& link, QTreeWidget* list,
              QWidget* abort);

  // ---- What the pane shows ----
  // The directory shown ("C:\\DATA\\"); empty on the drive list.
  const std::string& Path() const { return path_; }
  bool AtDriveList() const { return at_drive_list_; }
  // The listing of the directory shown, in the palmtop's order.
  const filer::TFileList& Entries() const { return entries_; }
  const QList<QIcon>& Images() const { return images_; }

  // The six drive rows; the caption names no directory.
  void ShowDriveList();
  // Reads path over the link (Abort shown, the link's commands held); on success the
  // listing and the path are the pane's, to be shown by ShowRemoteList. A failure, an
  // unserved drive or Abort leaves the pane as it was and says so; false then.
  bool ReadRemoteDir(const std::string& path);
  // Reads path and shows it, leaving the drive list (several rows selectable there); false
  // when the read failed (as ReadRemoteDir).
  bool OpenDirectory(const std::string& path);
  // Makes listing of path the pane's and shows it (a read's result, or a listing built
  // elsewhere).
  void ShowListing(filer::TFileList listing, const std::string& path);
  // Fills the list from the listing in the pane's order; the current row stays where it
  // was (by name, else by place), or goes to the directory just left.
  void ShowRemoteList();
  // Makes the row named name current (else row at, else the first) and scrolls to it.
  void ShowCurrentRow(const std::string& name, int at);
  // The directory shown becomes path (empty: none), named in the caption.
  void UpdateCaption(const std::string& path);
  // Report style (all four columns and the header) or small icons (the names only).
  void ShowDetails(bool details);
  // A click on a column header: sorted by it, directories first; again reverses.
  void SortRemoteBy(int column);

  // ---- Rows ----
  int RowCount() const;
  // The caption of pane row i as the bytes the palmtop sent.
  std::string RowCaption(int row) const;
  bool RowSelected(int row) const;
  // The first entry of the listing whose name equals caption, ignoring case; nullptr if
  // none.
  const filer::TFileObject* FindRemoteEntry(const std::string& caption) const;
  static const filer::TFileObject* FindEntry(const filer::TFileList& listing,
                                             const std::string& caption);
  // The entries of the directory shown, for choosing DOS names beside them.
  std::vector<filer::DosNameMap::Existing> RemoteNamesHere() const;
  static bool IsFile(const filer::TFileObject& entry);
  // The path name leads to from the directory from: down into it, or up for "..".
  static std::string MakeRemotePath(const std::string& from, const std::string& name);

  // The palmtop's names (UTF-8: the link converts them from and to the palmtop's code
  // page) shown as text, a control character as '?'; and typed text as such a name.
  static QString RemoteText(const std::string& bytes);
  static std::string RemoteBytes(const QString& text);
  // What the message panel shows while a directory is read.
  static QString ReadingMessage(const QString& directory, size_t entries);

  // ---- Commands ----
  // Whether a command on the remote directory may start: not during a copy (silently),
  // not without a link ("No connection!") and not on the drive list (at_drive_list is
  // shown).
  bool RemoteCommandReady(const QString& at_drive_list);
  void RemoteFilesDblClick();
  // Backspace: the directory above (the drive list above a root).
  void RemoteUpClick();
  // The directory shown read again (View > Refresh), when there is one to read.
  void Refresh();
  void btnNewRemoteClick();
  void btnDelRemoteClick();
  void btnRMDirRemoteClick();

 signals:
  // The directory shown changed (empty: the drive list or no directory).
  void PathChanged(const QString& path);

 private:
  void AddRemoteRow(const std::string& caption, int image, const QString& size, const QString& date,
                    const QString& attrs);
  // RemoteList in the order the pane shows it: the palmtop's own until a column is
  // chosen.
  std::vector<const filer::TFileListEntry*> SortedRemoteList() const;
  // The walk of both remote removal commands: asks for each chosen row (verb in the
  // question), deletes it showing doing + name, then reads the directory again and shows
  // done.
  void RemoveRemoteEntries(bool wait_cursor, const QString& verb, const QString& doing,
                           const QString& done, const std::function<bool(int)>& chosen);

  TWindowFrame& w_;
  TLinkWorker& link_;
  QTreeWidget* list_;
  QWidget* abort_;
  QList<QIcon> images_;
  filer::TFileList entries_;
  std::string path_;
  bool at_drive_list_ = true;
  TSortState sort_;
  // The row to be current once the pane is filled again (the directory just left).
  std::string next_current_;
  // The directory ShowRemoteList last showed.
  std::string shown_path_;
};
