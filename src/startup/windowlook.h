#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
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

// The faces to draw a font the design names with: on Windows the TrueType faces the system
// has in place of its old bitmap fonts, which the design named ("MS Sans Serif", "Small
// Fonts") and which lose strokes at small sizes; elsewhere the named face alone.
QStringList systemFamilies(const QString &designName);

// A narrow face of the design's family at that size: Liberation Sans Narrow where it is
// installed (Debian 12's fonts-liberation has it; Debian 13's, 2.1, does not), otherwise the
// design face (or the application's) drawn condensed to about the same width.
inline const QString NarrowFamily = QStringLiteral("Liberation Sans Narrow");
constexpr int NarrowStretch = 82; // Liberation Sans Narrow's width, in percent of Liberation Sans
QFont narrowFont(qreal pointSize);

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

// The colour a widget is painted on: its own fill, or that of the nearest widget around it
// that fills its background.
QColor fillBehind(const QWidget *widget);

// The application's palette for a window whose surface has the colour of the given role,
// with window text that can be read on it.
QPalette surfacePalette(QPalette::ColorRole surface);

// Whether the palette's windows are darker than their text (a dark theme).
bool isDark(const QPalette &palette);

// Screen readers hear the program's windows as frames, as they hear other programs' main
// windows. Safe to call for every window made.
void reportWindowsAsFrames();

// Keeps a drawing that only frames other controls out of what screen readers are told of
// the window it sits on.
void markDecorative(QWidget *widget);

// While the panel is shown it covers the rest of the window: screen readers are told of the
// panel alone, not of the controls under it.
void setCoveringPanel(QWidget *window, QWidget *panel);

// The controls of the window that screen readers are told of, in the window's order.
QList<QWidget *> reportedChildren(const QWidget *window);

// While the window is active, a ring two pixels wide is drawn around whichever of its
// controls holds the keyboard focus, however the focus got there and whatever the style
// draws itself: one line just outside the control, one on its edge (both outside a bare
// caption). Each of its pixels
// stands out from what it covers by the contrast that lines need.
void showFocusRing(QWidget *window);

} // namespace windowlook
