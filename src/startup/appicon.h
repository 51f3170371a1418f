#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The quill every window of the program shows, in the sizes the desktop asks for.
QIcon applicationIcon();

// The 137 x 25 logo of the splash and the main window, for a screen of the given device pixel
// ratio: the designed bitmap at 1, drawn from its outlines at every other ratio, so that it
// stays sharp at 1.5 or 2 times, rather than a bitmap doubled or blurred.
QPixmap logoPicture(qreal devicePixelRatio);
inline constexpr QSize LogoSize{137, 25};

// A PNG of the program's resources, read as one: a picture of unknown format makes Qt load
// every image plugin to ask whether it is theirs.
QPixmap pictureFromPng(const QString &path);
