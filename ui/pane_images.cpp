/*
 * Looks an icon up by name in the desktop's theme, with a built-in drawing as the fallback.
 */
#include "pane_images.h"

QIcon PaneImage(TPaneImage image) {
  struct Source {
    const char* theme;
    const char* drawing;
  };
  // In the order of TPaneImage, whose value is the index.
  static const Source kSources[] = {
      {"folder", ":/icons/folder.svg"},
      {"folder-open", ":/icons/folder-open.svg"},
      {"text-x-generic", ":/icons/file.svg"},
      {"drive-harddisk", ":/icons/drive.svg"},
  };
  const Source& source = kSources[static_cast<int>(image)];
  return QIcon::fromTheme(source.theme, QIcon(source.drawing));
}
