// The main window's size: the form's pixel layout is its first and smallest size; a larger
// window gives the extra width to the two panes (shared as the splitter between them says)
// and the extra height to the lists. The [Window] section of the settings file keeps the
// place, the size and the splitter.
#include <QEvent>
#include <QMouseEvent>
#include <algorithm>
#include <climits>
#include <functional>

#include "ini_file.h"
#include "main1.h"

namespace {

// The client area of the form as laid out in pixels.
constexpr int kBaseWidth = 642;
constexpr int kBaseHeight = 386;
// Where the window opens when no place is stored.
constexpr QPoint kDefaultPlace{182, 114};
// The share of extra width the left pane gets, in thousandths, when none is stored.
constexpr int kDefaultSplit = 500;
constexpr int kSplitScale = 1000;
// The splitter handle's place and width in the gap between the copy buttons and the
// remote pane.
constexpr int kHandleLeft = 338;
constexpr int kHandleWidth = 6;
// Stored sizes beyond this are taken for damage.
constexpr int kLargestSize = 32767;

// Calls fn whenever the watched widget is resized.
class ResizeWatch : public QObject {
 public:
  ResizeWatch(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) fn_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> fn_;
};

}  // namespace

TPaneSplitter::TPaneSplitter(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::SplitHCursor);
  setToolTip("Drag to share the width between the panes");
}

void TPaneSplitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) grab_ = event->position().x();
}

void TPaneSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !OnDrag) return;
  OnDrag(x() + static_cast<int>(event->position().x() - grab_));
}

void TParlane::InstallLayout() {
  QWidget* client = centralWidget();
  client->setMinimumSize(kBaseWidth, kBaseHeight);
  Splitter1 = new TPaneSplitter(client);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setGeometry(kHandleLeft, 48, kHandleWidth, 313);
  Splitter1->OnDrag = [this](int handle_left) {
    const int extra = centralWidget()->width() - kBaseWidth;
    if (extra <= 0) return;
    settings_.SplitShare =
        std::clamp((handle_left - kHandleLeft) * kSplitScale / extra, 0, kSplitScale);
    LayOutClient();
  };
  client->installEventFilter(new ResizeWatch(this, [this] { LayOutClient(); }));
  LayOutClient();
}

int TParlane::LeftPaneExtra() const {
  const int extra = std::max(0, centralWidget()->width() - kBaseWidth);
  return extra * settings_.SplitShare / kSplitScale;
}

void TParlane::LayOutClient() {
  const QSize now = centralWidget()->size();
  const int dx = std::max(0, now.width() - kBaseWidth);
  const int dy = std::max(0, now.height() - kBaseHeight);
  const int dl = LeftPaneExtra();  // the left pane's extra width
  const int dr = dx - dl;          // the right pane's
  const int dd = dl / 3;           // of the left pane's, the directory list's part
  auto place = [](QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, width, height);
  };
  auto at = [](QWidget* w, int left, int top) { w->move(left, top); };

  place(ToolBar1, 0, 0, kBaseWidth + dx, 41);
  place(Bevel1, 0, 48, 297 + dl, 313 + dy);
  place(Bevel2, 2, 50, 293 + dl, 21);
  place(LocalDir, 8, 80, 129 + dd, 217 + dy);
  place(LocalDrives, 8, 304 + dy, 129 + dd, 21);
  place(LocalFiles, 144 + dd, 80, 145 + dl - dd, 241 + dy);
  at(btnNewLocal, 8, 328 + dy);
  at(btnRenLocal, 144 + dd, 328 + dy);
  at(btnDelLocal, 224 + dd, 328 + dy);
  at(btn2Remote, 304 + dl, 160 + dy / 2);
  at(btn2Local, 304 + dl, 216 + dy / 2);
  place(Splitter1, kHandleLeft + dl, 48, kHandleWidth, 313 + dy);
  place(Bevel3, 344 + dl, 48, 297 + dr, 313 + dy);
  place(Bevel4, 346 + dl, 50, 293 + dr, 21);
  at(Label2, 352 + dl, 54);
  place(RemoteFiles, 352 + dl, 80, 281 + dr, 241 + dy);
  at(btnNewRemote, 352 + dl, 328 + dy);
  at(btnDelRemote, 432 + dl, 328 + dy);
  at(btnRMDirRemote, 512 + dl, 328 + dy);
  place(Status, 0, 367 + dy, kBaseWidth + dx, 19);
  // The paths fill their bevels after the captions.
  const int local_left = Label1->x() + Label1->width() + 4;
  place(LocalPathLabel, local_left, 53, 2 + 293 + dl - 4 - local_left, 15);
  const int remote_left = Label2->x() + Label2->width() + 4;
  place(RemotePathLabel, remote_left, 53, 346 + dl + 293 + dr - 4 - remote_left, 15);
  ShowPaths();
}

void TParlane::ShowPaths() {
  auto show = [](QLabel* label, const QString& path) {
    label->setToolTip(path);
    label->setText(label->fontMetrics().elidedText(path, Qt::ElideLeft, label->width()));
  };
  show(LocalPathLabel, local_->Directory());
  show(RemotePathLabel, TRemotePane::RemoteText(remote_->Path()));
}

void TParlane::ReadWindowSettings(const TIniText& ini) {
  const int left = ini.ReadInteger("Window", "Left", INT_MIN);
  const int top = ini.ReadInteger("Window", "Top", INT_MIN);
  const int width = ini.ReadInteger("Window", "Width", INT_MIN);
  const int height = ini.ReadInteger("Window", "Height", INT_MIN);
  const int split = ini.ReadInteger("Window", "Splitter", kDefaultSplit);
  settings_.SplitShare = split >= 0 && split <= kSplitScale ? split : kDefaultSplit;
  auto in_range = [](int v, int low) { return v >= low && v <= kLargestSize; };
  // Any value missing or out of range gives the form's own place and size.
  if (!in_range(left, -kLargestSize) || !in_range(top, -kLargestSize) || !in_range(width, 1) ||
      !in_range(height, 1)) {
    move(kDefaultPlace);
    return;
  }
  move(left, top);
  resize(width, height);
}

void TParlane::SaveWindowSettings(TIniText& ini) {
  const QRect place = normalGeometry().isValid() ? normalGeometry() : geometry();
  ini.WriteInteger("Window", "Left", place.x());
  ini.WriteInteger("Window", "Top", place.y());
  ini.WriteInteger("Window", "Width", place.width());
  ini.WriteInteger("Window", "Height", place.height());
  ini.WriteInteger("Window", "Splitter", settings_.SplitShare);
}
