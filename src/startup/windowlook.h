#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

// The face, the colours and the screen-reader roles that the program's own windows share.
namespace windowlook {

// The family the windows were laid out for. Its metrics match the face the design was drawn
// with, so every caption and the whole warning fit their boxes at the designed sizes.
inline const QString DesignFamily = QStringLiteral("Liberation Sans");

// The design face at that size when it is installed; otherwise the application's font at
// that size, and the windows' widening and eliding make up for the wider face.
QFont designFont(qreal pointSize);
bool designFaceInstalled();

// Contrast as the web content guidelines measure it: 1 (same colour) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);

// Normal text needs this contrast to be easy to read; large text (18 pt, or 14 pt bold)
// and the lines of frames need less.
constexpr double TextContrast = 4.5;
constexpr double LargeTextContrast = 3.0;
constexpr double LineContrast = 3.0;

// The wanted colour where it stands out enough from the background; otherwise the nearest
// lighter or darker shade of it that does. A designed colour on a light surface stays as it
// is, and the same design stays readable under a dark theme.
QColor readableOn(const QColor &wanted, const QColor &background, double minimum = TextContrast);

// The application's palette for a window whose surface has the colour of the given role,
// with window text that can be read on it.
QPalette surfacePalette(QPalette::ColorRole surface);

// Whether the palette's windows are darker than their text (a dark theme).
bool isDark(const QPalette &palette);

// Screen readers hear the program's windows as frames, as they hear other programs' main
// windows. Safe to call for every window made.
void reportWindowsAsFrames();

} // namespace windowlook
