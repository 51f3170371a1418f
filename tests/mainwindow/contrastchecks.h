#pragma once

// How the window tests measure what a reader sees: contrast, focus frames and the marks of
// check boxes and option buttons, read from the windows' own pixels.
#include "windowfixture.h"

#include "help/helpwindow.h"
#include "mainwindow/nativedialogs.h"
#include "support/testpalettes.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLibraryInfo>
#include <QProcess>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyleOptionButton>

#include <cmath>
#include <numbers>


// Contrast as the web content guidelines define it, written out here so that the test
// does not lean on the program's own formula.
inline double luminance(const QColor &colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

inline double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a widget's text is drawn on: its own fill, or the nearest parent's.
inline QColor fillBehind(const QWidget *widget)
{
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (at->autoFillBackground() || at->isWindow())
            return at->palette().color(at->backgroundRole());
    }
    return QColor();
}

inline bool largeText(const QFont &font) { return font.pointSizeF() >= 18 || (font.bold() && font.pointSizeF() >= 14); }

// Every readable thing shown on the window, with the contrast it reaches and needs:
// "name: ratio < needed" for each that falls short.
inline QStringList shortfalls(QWidget *window)
{
    QStringList found;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(window) || !widget->isEnabled())
            continue;
        QColor text;
        QColor background;
        double needed = largeText(widget->font()) ? 3.0 : 4.5;
        const QPalette &palette = widget->palette();
        if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget)) {
            text = palette.color(QPalette::Text);
            background = palette.color(QPalette::Base);
        } else if (qobject_cast<QPushButton *>(widget)) {
            text = palette.color(QPalette::ButtonText);
            background = palette.color(QPalette::Button);
        } else if (qobject_cast<QCheckBox *>(widget) || qobject_cast<QRadioButton *>(widget)
                   || (qobject_cast<QLabel *>(widget) && !qobject_cast<QLabel *>(widget)->text().isEmpty())) {
            text = palette.color(widget->foregroundRole());
            background = fillBehind(widget);
        } else if (widget->objectName().startsWith(QLatin1String("Shape1"))) {
            // Lines that only frame the controls: the guidelines ask 3:1 of them.
            text = palette.color(QPalette::WindowText);
            background = fillBehind(widget->parentWidget());
            needed = 3.0;
        } else {
            continue;
        }
        const double ratio = contrast(text, background);
        if (ratio < needed)
            found << QStringLiteral("%1: %2 on %3 is %4 < %5")
                         .arg(widget->objectName(), text.name(), background.name())
                         .arg(ratio, 0, 'f', 2)
                         .arg(needed);
    }
    return found;
}

// The window as it shows on screen, in its own pixels.
inline QImage shot(QWidget *window) { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

inline QRect inWindow(QWidget *control, QWidget *window)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// The pixels of a rectangle's outline.
inline QList<QPoint> outline(const QRect &rect)
{
    QList<QPoint> points;
    for (int x = rect.left(); x <= rect.right(); ++x)
        points << QPoint(x, rect.top()) << QPoint(x, rect.bottom());
    for (int y = rect.top() + 1; y < rect.bottom(); ++y)
        points << QPoint(rect.left(), y) << QPoint(rect.right(), y);
    return points;
}

// Whether a closed line around the control, just outside it, on its edge or just inside,
// differs by at least 3:1 in every pixel between the focused and the unfocused look.
// Answers how far the best such line falls short, or an empty text.
inline QString focusFrameShortfall(const QImage &unfocused, const QImage &focused, const QRect &control)
{
    double best = 0;
    for (int outset : {2, 1, 0, -1, -2}) {
        const QRect line = control.adjusted(-outset, -outset, outset, outset);
        if (!unfocused.rect().contains(line))
            continue;
        double weakest = 21;
        for (const QPoint &at : outline(line))
            weakest = std::min(weakest, contrast(unfocused.pixelColor(at), focused.pixelColor(at)));
        best = std::max(best, weakest);
    }
    return best >= 3.0 ? QString() : QStringLiteral("%1:1").arg(best, 0, 'f', 2);
}

// The part of the window that shows: the panel that covers it, when one does.
inline QWidget *shownArea(QWidget *window)
{
    for (QWidget *panel : window->findChildren<QWidget *>(QStringLiteral("fraWarning"))) {
        if (panel->isVisibleTo(window))
            return panel;
    }
    return window;
}

// Every control that the keyboard can reach on the window as it is now: by Tab, or, for the
// option buttons that Tab passes by while another of them is selected, by the arrow keys.
inline QList<QWidget *> focusable(QWidget *window)
{
    QList<QWidget *> found;
    for (QWidget *widget : shownArea(window)->findChildren<QWidget *>()) {
        const bool reachable = (widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QRadioButton *>(widget);
        if (widget->isVisibleTo(window) && widget->isEnabled() && reachable && widget->focusProxy() == nullptr
            && widget->window() == window)
            found << widget;
    }
    return found;
}

// The desktop's own face in place of the design face, on every control, as on a system
// without the design face.
inline void useDesktopFace(QWidget *window)
{
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        QFont font = widget->font();
        font.setFamilies({QStringLiteral("DejaVu Sans")});
        widget->setFont(font);
    }
}

inline bool activate(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// A control as a failure names it: by its name, or by its kind and caption.
inline QString nameOf(QWidget *control)
{
    if (!control->objectName().isEmpty())
        return control->objectName();
    const auto *button = qobject_cast<QAbstractButton *>(control);
    return QString::fromLatin1(control->metaObject()->className()) + (button ? u' ' + button->text() : QString());
}

// The focus frame of every reachable control of the window: "name: ratio" for each that
// cannot be seen well enough. The control focused at the start is measured as it is.
inline QStringList focusFrameShortfalls(QWidget *window)
{
    QStringList found;
    QWidget *atStart = window->focusWidget();
    const QImage start = shot(window);
    const QList<QWidget *> controls = focusable(window);
    if (controls.isEmpty())
        found << QStringLiteral("no control to focus");
    for (QWidget *control : controls) {
        QImage focused;
        if (control == atStart) {
            focused = start;
        } else {
            control->setFocus(Qt::TabFocusReason);
            if (QApplication::focusWidget() != control) {
                found << nameOf(control) + QStringLiteral(": takes no focus");
                continue;
            }
            focused = shot(window);
        }
        control->clearFocus();
        const QImage unfocused = shot(window);
        const QString shortfall = focusFrameShortfall(unfocused, focused, inWindow(control, window));
        if (!shortfall.isEmpty())
            found << nameOf(control) + QStringLiteral(": ") + shortfall;
    }
    return found;
}

// The unticked indicators of the window's check boxes and option buttons: "name: ratio" for
// each whose outline does not stand out from its surface by 3:1.
inline QStringList indicatorShortfalls(QWidget *window)
{
    QStringList found;
    if (window->focusWidget())
        window->focusWidget()->clearFocus();
    const QImage image = shot(window);
    for (QAbstractButton *button : shownArea(window)->findChildren<QAbstractButton *>()) {
        const bool round = qobject_cast<QRadioButton *>(button);
        if ((!round && !qobject_cast<QCheckBox *>(button)) || !button->isVisibleTo(window) || !button->isEnabled()
            || button->isChecked())
            continue;
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = button->rect();
        const QRect box = button->style()
                              ->subElementRect(round ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                               &option, button)
                              .intersected(button->rect())
                              .translated(button->mapTo(window, QPoint(0, 0)));
        const QColor surface = fillBehind(button);
        double weakest = 21;
        if (!round) {
            for (const QPoint &at : outline(box))
                weakest = std::min(weakest, contrast(image.pixelColor(at), surface));
        } else {
            // Around the circle, the strongest pixel of the rim at each angle.
            const QPointF centre = QRectF(box).center();
            const double radius = std::min(box.width(), box.height()) / 2.0;
            for (int step = 0; step < 24; ++step) {
                const double angle = step * 2 * std::numbers::pi / 24;
                double strongest = 1;
                for (double r = radius - 2.5; r <= radius; r += 0.5) {
                    const QPoint at = (centre + QPointF(std::cos(angle), std::sin(angle)) * r).toPoint();
                    strongest = std::max(strongest, contrast(image.pixelColor(at), surface));
                }
                weakest = std::min(weakest, strongest);
            }
        }
        if (weakest < 3.0)
            found << QStringLiteral("%1: %2:1 on %3").arg(button->objectName()).arg(weakest, 0, 'f', 2).arg(surface.name());
    }
    return found;
}

// Where a check box's or option button's indicator lies in a picture of window.
inline QRect indicatorArea(QAbstractButton *button, QWidget *window)
{
    const bool round = qobject_cast<QRadioButton *>(button);
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = button->rect();
    return button->style()
        ->subElementRect(round ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button)
        .intersected(button->rect())
        .translated(button->mapTo(window, QPoint(0, 0)));
}

// The strongest contrast between a colour and a pixel inside the indicator, its rim left out.
inline double strongestInside(const QImage &image, const QRect &indicator, const QColor &against)
{
    const QRect inside = indicator.adjusted(3, 3, -3, -3);
    double strongest = 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, contrast(image.pixelColor(x, y), against));
    }
    return strongest;
}

// The main window's check boxes and option buttons whose ticked look cannot be told from
// their unticked one: an unticked indicator is hollow (nothing inside it stands out from
// its surface by more than 1.5:1), and a ticked one holds a mark that stands out from that
// inside by 3:1. "name: what falls short" for each.
inline QStringList tickShortfalls(QWidget *window)
{
    QStringList found;
    dismissWarning(*window);
    const QStringList options{"optFileExtensions0", "optFileExtensions1", "optFileExtensions2"};
    const auto looks = [window, &options](QAbstractButton *button, bool ticked) {
        const int index = options.indexOf(button->objectName());
        if (index < 0)
            button->setChecked(ticked);
        else
            child<QRadioButton>(*window, qPrintable(options.at(ticked ? index : (index + 1) % 3)))->setChecked(true);
        if (QApplication::focusWidget())
            QApplication::focusWidget()->clearFocus();
        return shot(window);
    };
    for (const char *name : {"chbFilterOn", "optFileExtensions0", "optFileExtensions1", "optFileExtensions2",
                             "chbLimitZeros", "chbPreventOverwrite", "chbDeleteAfterSuccess"}) {
        auto *button = child<QAbstractButton>(*window, name);
        const QRect box = indicatorArea(button, window);
        const QImage unticked = looks(button, false);
        const QImage ticked = looks(button, true);
        const QColor surface = fillBehind(button);
        const QColor inside = unticked.pixelColor(box.center());
        const double filled = strongestInside(unticked, box, surface);
        if (filled > 1.5)
            found << QStringLiteral("%1: unticked, its inside %2 stands out from its surface %3 by %4:1")
                         .arg(QLatin1String(name), inside.name(), surface.name())
                         .arg(filled, 0, 'f', 2);
        const double mark = strongestInside(ticked, box, inside);
        if (mark < 3.0)
            found << QStringLiteral("%1: ticked, its mark stands out from the unticked inside %2 by %3:1 only")
                         .arg(QLatin1String(name), inside.name())
                         .arg(mark, 0, 'f', 2);
    }
    return found;
}
