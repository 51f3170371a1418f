#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The quill every window of the program shows, in the sizes the desktop asks for.
QIcon applicationIcon();

// A PNG of the program's resources, read as one: a picture of unknown format makes Qt load
// every image plugin to ask whether it is theirs.
QPixmap pictureFromPng(const QString &path);
