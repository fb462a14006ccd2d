/*
 * Goes through a transfer plan before it runs and turns the file copies the user declines into
 * skips. AskBeforeReplacing learns from the caller's exists function what is at each destination,
 * which LocalFileThere and PalmtopFileThere can supply, and opens the modal question only while no
 * earlier answer covers the remaining files. The items are gathered in a second plan, which takes
 * the first one's place once the last item is settled.
 */
#include "replace_prompt.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>

#include "dos_date.h"
#include "local_files.h"

namespace {

enum class Answer { kReplace, kSkip, kReplaceAll, kSkipAll, kReplaceIfNewer, kCancel };

QString When(int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd hh:mm");
}

Answer Ask(const QString& name, std::optional<int64_t> existing, std::optional<int64_t> incoming) {
  QString text = name + " is already there. Replace it?";
  // A comparison needs both times, so without them the box shows no dates and has no Replace If
  // Newer button.
  const bool dated = existing && incoming;
  if (dated)
    text += QString("\n\nThere now: %1\nThe copy:  %2").arg(When(*existing), When(*incoming));
  QMessageBox box(QMessageBox::Question, "Replace", text);
  box.setObjectName("Replace");
  box.setWindowModality(Qt::ApplicationModal);
  QPushButton* replace = box.addButton("&Replace", QMessageBox::ActionRole);
  QPushButton* skip = box.addButton("&Skip", QMessageBox::ActionRole);
  QPushButton* replace_all = box.addButton("Replace &All", QMessageBox::ActionRole);
  QPushButton* skip_all = box.addButton("S&kip All", QMessageBox::ActionRole);
  QPushButton* newer =
      dated ? box.addButton("Replace If &Newer", QMessageBox::ActionRole) : nullptr;
  QPushButton* cancel = box.addButton("Cancel", QMessageBox::ActionRole);
  box.setDefaultButton(skip);
  box.setEscapeButton(cancel);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == replace) return Answer::kReplace;
  if (clicked == skip) return Answer::kSkip;
  if (clicked == replace_all) return Answer::kReplaceAll;
  if (clicked == skip_all) return Answer::kSkipAll;
  if (newer && clicked == newer) return Answer::kReplaceIfNewer;
  // Escape counts as the Cancel button, and a box closed with no known button ends here too, so no
  // file is replaced without a clear answer.
  return Answer::kCancel;
}

}  // namespace

std::optional<TExistingFile> LocalFileThere(const std::string& path) {
  filer::local::FileInfo st;
  if (!filer::local::LinkStatus(path, &st)) return std::nullopt;
  return TExistingFile{st.mtime};
}

std::optional<TExistingFile> PalmtopFileThere(const filer::TransferItem& item) {
  if (!item.remote_before || !item.remote_before->existed) return std::nullopt;
  return TExistingFile{filer::DosDateTimeToUnix(item.remote_before->date_time)};
}

bool AskBeforeReplacing(
    filer::TransferPlan& plan,
    const std::function<std::optional<TExistingFile>(const filer::TransferItem&)>& exists,
    const std::function<QString(const filer::TransferItem&)>& shown) {
  std::optional<Answer> for_all;  // Replace All, Skip All or Replace If Newer
  filer::TransferPlan asked;
  asked.direction = plan.direction;
  for (filer::TransferItem& item : plan.items) {
    if (item.kind == filer::ItemKind::kFile && item.action == filer::ItemAction::kCopy) {
      if (const std::optional<TExistingFile> there = exists(item)) {
        const std::optional<int64_t> incoming = filer::DosDateTimeToUnix(item.dos_date_time);
        Answer answer = for_all ? *for_all : Ask(shown(item), there->modified, incoming);
        // The items before this one have already been handed over to asked, so after false the
        // caller must not run plan.
        if (answer == Answer::kCancel) return false;
        if (answer == Answer::kReplaceAll || answer == Answer::kSkipAll ||
            answer == Answer::kReplaceIfNewer)
          for_all = answer;
        bool replace = answer == Answer::kReplace || answer == Answer::kReplaceAll;
        // Given for an earlier file, this answer can meet one with a date missing, which is then
        // replaced. With 1001 there now, an incoming 1002 is skipped and 1003 replaces it.
        if (answer == Answer::kReplaceIfNewer)
          // DOS keeps times in two-second steps: the same moment within them is not newer.
          replace = !there->modified || !incoming || *incoming > *there->modified + 1;
        if (!replace) {
          item.action = filer::ItemAction::kSkip;
          item.note = "it is already there";
        }
      }
    }
    // Skipped files and items that needed no question are passed on too.
    asked.Add(std::move(item));
  }
  plan = std::move(asked);
  return true;
}
