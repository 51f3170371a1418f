#pragma once

#include <QIcon>

// The quill every window of the program shows, in the sizes the desktop asks for.
QIcon applicationIcon();
