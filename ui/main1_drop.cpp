// Drag and drop: remote rows dragged onto the local pane are copied there; local files
// dragged onto the remote pane (from the local pane or from the desktop's file manager)
// are copied to the palmtop. Each drop runs the copy command of the buttons, with its
// questions, progress and Abort.
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <functional>

#include "application.h"
#include "main1.h"

namespace {

// What a drag of remote rows carries: their names, one a line, as the palmtop's bytes.
constexpr char kRemoteRowsType[] = "application/x-parlane-remote-rows";

// Starts a drag from a list when the mouse moves far enough with the button held on a
// selected row; make builds what the drag carries.
class DragStarter : public QObject {
 public:
  DragStarter(QAbstractItemView* view, std::function<QMimeData*()> make)
      : QObject(view), view_(view), make_(std::move(make)) {
    view->viewport()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* press = static_cast<QMouseEvent*>(event);
      const QModelIndex at = view_->indexAt(press->position().toPoint());
      armed_ = press->button() == Qt::LeftButton && at.isValid() &&
               view_->selectionModel()->isSelected(at);
      start_ = press->position().toPoint();
    } else if (event->type() == QEvent::MouseMove && armed_) {
      const auto* move = static_cast<QMouseEvent*>(event);
      if ((move->buttons() & Qt::LeftButton) &&
          (move->position().toPoint() - start_).manhattanLength() >=
              QApplication::startDragDistance()) {
        armed_ = false;
        if (QMimeData* data = make_()) {
          auto* drag = new QDrag(view_);
          drag->setMimeData(data);
          drag->exec(Qt::CopyAction);
          return true;
        }
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      armed_ = false;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QAbstractItemView* view_;
  std::function<QMimeData*()> make_;
  bool armed_ = false;
  QPoint start_;
};

// Takes drops that accepts() says yes to on a widget and hands them to drop().
class DropTarget : public QObject {
 public:
  DropTarget(QWidget* widget, std::function<bool(const QMimeData*)> accepts,
             std::function<void(const QMimeData*)> drop)
      : QObject(widget), accepts_(std::move(accepts)), drop_(std::move(drop)) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (accepts_(drag->mimeData())) {
          drag->setDropAction(Qt::CopyAction);
          drag->accept();
        } else {
          drag->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!accepts_(drop->mimeData())) return true;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The copy runs after the drop has ended, as a click's command would.
        QMimeData* kept = new QMimeData;
        for (const QString& format : drop->mimeData()->formats())
          kept->setData(format, drop->mimeData()->data(format));
        QMetaObject::invokeMethod(
            this,
            [this, kept] {
              drop_(kept);
              delete kept;
            },
            Qt::QueuedConnection);
        return true;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  std::function<bool(const QMimeData*)> accepts_;
  std::function<void(const QMimeData*)> drop_;
};

// The local regular files among the URLs of a drop.
std::vector<QString> LocalFilesOf(const QMimeData* data) {
  std::vector<QString> files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
      files.push_back(url.toLocalFile());
  return files;
}

}  // namespace

void TParlane::InstallDragAndDrop() {
  new DragStarter(RemoteFiles, [this]() -> QMimeData* {
    if (remote_->AtDriveList() || transfer_running_) return nullptr;
    QByteArray names;
    for (int row = 0; row < remote_->RowCount(); ++row)
      if (remote_->RowSelected(row))
        names += QByteArray::fromStdString(remote_->RowCaption(row)) + '\n';
    if (names.isEmpty()) return nullptr;
    auto* mime = new QMimeData;
    mime->setData(kRemoteRowsType, names);
    return mime;
  });
  new DragStarter(LocalFiles, [this]() -> QMimeData* {
    QList<QUrl> urls;
    for (const QString& name : local_->SelectedNames())
      urls << QUrl::fromLocalFile(QString::fromStdString(local_->LocalPath(name)));
    if (urls.isEmpty()) return nullptr;
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
  });
  auto remote_rows = [](const QMimeData* mime) { return mime->hasFormat(kRemoteRowsType); };
  for (QWidget* local : {LocalFiles->viewport(), LocalDir->viewport()})
    new DropTarget(local, remote_rows, [this](const QMimeData*) {
      // The rows dragged are the remote pane's selection.
      Run([this] { copy_->btn2LocalClick(); });
    });
  new DropTarget(
      RemoteFiles->viewport(), [](const QMimeData* mime) { return !LocalFilesOf(mime).empty(); },
      [this](const QMimeData* mime) {
        const std::vector<QString> files = LocalFilesOf(mime);
        TApplication::Guard([this, &files] { copy_->CopyToRemote(files); });
      });
}
