// The images beside the rows of both panes: the desktop's icon theme's where it has them,
// else drawings of the program's own, sharp at every size and pixel density (the style's
// own folder and drive images come at 16 pixels only, blurred on a dense screen).
#pragma once

#include <QIcon>

enum class TPaneImage { kClosedFolder, kOpenFolder, kFile, kDrive };

QIcon PaneImage(TPaneImage image);
