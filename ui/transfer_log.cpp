/*
 * Lists transfers as rows of text and keeps the same lines in a file, with tabs between the cells.
 * The rows are the only copy in memory: Lines reads them back and SaveTo writes what Lines gives.
 * KeepIn has to be called before Add for new entries to reach the kept file.
 */
#include "transfer_log.h"

#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QVBoxLayout>

#include "quantity_text.h"

namespace {

// Scales to bytes per second: 9600 bytes in 10000 ms give 960. A time of 0, as the sync dialog
// logs, gives a dash instead of a division by zero.
QString Rate(int64_t bytes, int64_t milliseconds) {
  if (milliseconds <= 0) return "-";
  return QString::fromStdString(
      frontend::RateText(static_cast<double>(bytes) * 1000.0 / static_cast<double>(milliseconds)));
}

}  // namespace

TTransferLog::TTransferLog(QWidget* parent) : QDockWidget("Transfer Log", parent) {
  setObjectName("TransferLog");
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(2, 2, 2, 2);
  List = new QTreeWidget(body);
  List->setObjectName("TransferLogList");
  List->setHeaderLabels({"When", "Direction", "File", "Size", "Time", "Rate", "Result"});
  List->setRootIsDecorated(false);
  List->setUniformRowHeights(true);
  List->header()->setStretchLastSection(true);
  List->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  SaveButton = new QPushButton("&Save Log...", body);
  SaveButton->setObjectName("TransferLogSave");
  SaveButton->setToolTip("Save the transfer log to a text file");
  connect(SaveButton, &QPushButton::clicked, this, [this] { SaveClick(); });
  column->addWidget(List);
  column->addWidget(SaveButton, 0, Qt::AlignRight);
  setWidget(body);
}

// The path is remembered even when the file cannot be opened, so on a first start Add can create
// it.
void TTransferLog::KeepIn(const QString& path) {
  kept_in_ = path;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  file.close();
  const bool trim = lines.size() > kKept;
  // Drops the oldest lines from the front: of 1250 lines the first 250 go.
  if (trim) lines = lines.mid(lines.size() - kKept);
  // AddRow rather than Add, which would append each line to the file again.
  for (const QString& line : lines) AddRow(line.split('\t'));
  // The file grows by a line a file copied; at start-up it is cut back to what is kept.
  if (trim) SaveTo(path);
}

// The new row goes in last and the oldest leave from the top. takeTopLevelItem hands over
// ownership, hence the delete.
void TTransferLog::AddRow(const QStringList& cells) {
  auto* row = new QTreeWidgetItem(List, cells);
  while (List->topLevelItemCount() > kKept) delete List->takeTopLevelItem(0);
  List->scrollToItem(row);
}

void TTransferLog::Add(const TTransferRecord& r) {
  // Names keep no tab or line break in the log's lines.
  QString name = r.name, reason = r.reason;
  // A tab left in a name would shift the later cells when KeepIn splits the line, and a line break
  // would make two entries of one.
  for (QString* text : {&name, &reason}) text->replace('\t', ' ').replace('\n', ' ');
  // The cells must stay in the order of the header labels.
  const QStringList cells = {
      r.when.toString("yyyy-MM-dd hh:mm:ss"),
      r.to_palmtop ? "to palmtop" : "to this computer",
      name,
      QString::number(r.bytes) + " bytes",
      QString::fromStdString(frontend::SecondsText(static_cast<double>(r.milliseconds) / 1000.0)),
      r.copied ? Rate(r.bytes, r.milliseconds) : "-",
      r.copied                       ? QString("copied")
      : reason.startsWith("skipped") ? reason
                                     : "failed: " + reason};
  AddRow(cells);
  if (kept_in_.isEmpty()) return;
  // Opened and closed for each entry. If that fails, the entry is still in the window.
  QFile file(kept_in_);
  if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
    file.write(cells.join('\t').toUtf8() + '\n');
}

QStringList TTransferLog::Lines() const {
  QStringList lines;
  for (int i = 0; i < List->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = List->topLevelItem(i);
    QStringList cells;
    // Goes by the columns, not the row's own cells, so a short line read from the file comes out
    // padded with empty cells.
    for (int c = 0; c < List->columnCount(); ++c) cells << row->text(c);
    lines << cells.join('\t');
  }
  return lines;
}

bool TTransferLog::SaveTo(const QString& path) const {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
  QByteArray text;
  for (const QString& line : Lines()) text += line.toUtf8() + '\n';
  // A partial write also counts as failure; both sizes are in UTF-8 bytes.
  return file.write(text) == text.size();
}

void TTransferLog::SaveClick() {
  const QString path = QFileDialog::getSaveFileName(this, "Save Transfer Log", "transfers.txt",
                                                    "Text files (*.txt);;All files (*)");
  // An empty path means the user cancelled, which needs no warning.
  if (!path.isEmpty() && !SaveTo(path))
    QMessageBox::warning(this, "Transfer Log", "Cannot write " + path + ".");
}
