// The transfer log: a panel of the main window (hidden until asked for) listing each file
// a copy moved or failed to move, with direction, size, time taken, rate and, for a
// failure, the reason. Its lines can be saved to a text file. The last kKept entries are
// kept across restarts in a file of their own.
#pragma once

#include <QDateTime>
#include <QDockWidget>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <cstdint>

struct TTransferRecord {
  bool to_palmtop = true;
  QString name;
  int64_t bytes = 0;
  int64_t milliseconds = 0;
  bool copied = false;
  QString reason;  // why it failed; empty when copied
  QDateTime when = QDateTime::currentDateTime();
};

class TTransferLog : public QDockWidget {
  Q_OBJECT
 public:
  // How many entries the log keeps, in the window and in its file.
  static constexpr int kKept = 1000;

  explicit TTransferLog(QWidget* parent);
  // Reads the entries kept in path (the last kKept of them) and keeps every new one there.
  void KeepIn(const QString& path);
  void Add(const TTransferRecord& record);
  // One line of text for each row, oldest first, tab-separated as the columns.
  QStringList Lines() const;
  // Writes Lines() to path, one a line; false when the file cannot be written.
  bool SaveTo(const QString& path) const;

  QTreeWidget* List = nullptr;
  QPushButton* SaveButton = nullptr;

 private:
  void SaveClick();
  void AddRow(const QStringList& cells);
  QString kept_in_;
};
