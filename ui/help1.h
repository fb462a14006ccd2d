// The help window: the manual's HTML pages, shipped inside the program, in a browser with
// a contents page; named topics (such as "PropertiesHelp") open their page directly.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QTextBrowser;
class QPushButton;

class THelpWindow : public QDialog {
  Q_OBJECT
 public:
  explicit THelpWindow(QWidget* parent = nullptr);
  void ShowPage(const QUrl& page);
  QUrl CurrentPage() const;

  QTextBrowser* Browser = nullptr;
  QPushButton* ContentsButton = nullptr;
  QPushButton* BackButton = nullptr;
};

// The page of a named topic ("Contents", "PropertiesHelp", ...); an empty URL for an
// unknown name.
QUrl HelpTopicPage(const QString& topic);

// The one help window, shown with page and brought to the front. It belongs to owner so
// that it stays usable while owner is a modal dialog.
THelpWindow* ShowHelpPage(const QUrl& page, QWidget* owner);
THelpWindow* ShowHelpTopic(const QString& topic, QWidget* owner);
// The help window if one has been opened.
THelpWindow* HelpWindow();
