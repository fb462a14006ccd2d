// The transfer log: a panel of the main window (hidden until asked for) listing each file
// a copy moved or failed to move, with direction, size, time taken, rate and, for a
// failure, the reason. Its lines can be saved to a text file.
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
  explicit TTransferLog(QWidget* parent);
  void Add(const TTransferRecord& record);
  // One line of text for each row, oldest first, tab-separated as the columns.
  QStringList Lines() const;
  // Writes Lines() to path, one a line; false when the file cannot be written.
  bool SaveTo(const QString& path) const;

  QTreeWidget* List = nullptr;
  QPushButton* SaveButton = nullptr;

 private:
  void SaveClick();
};
