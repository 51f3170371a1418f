#pragma once

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>

// The two themes the windows must read well under: the style's own light palette, and a
// dark one with the colours of the common dark desktop themes.
namespace testpalettes {

inline QPalette light() { return QApplication::style()->standardPalette(); }

inline QPalette dark()
{
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, const QColor &colour) {
        palette.setColor(QPalette::All, role, colour);
    };
    set(QPalette::Window, QColor(0x35, 0x35, 0x35));
    set(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    set(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    set(QPalette::AlternateBase, QColor(0x3a, 0x3a, 0x3a));
    set(QPalette::Text, QColor(0xff, 0xff, 0xff));
    set(QPalette::Button, QColor(0x45, 0x45, 0x45));
    set(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    set(QPalette::Light, QColor(0x5a, 0x5a, 0x5a));
    set(QPalette::Midlight, QColor(0x4a, 0x4a, 0x4a));
    set(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    set(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    set(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    set(QPalette::ToolTipBase, QColor(0x24, 0x24, 0x24));
    set(QPalette::ToolTipText, QColor(0xee, 0xee, 0xee));
    set(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    set(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    set(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    set(QPalette::BrightText, QColor(0xff, 0xff, 0xff));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x91, 0x91, 0x91));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x91, 0x91, 0x91));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x91, 0x91, 0x91));
    return palette;
}

// The colours Qt's GTK platform theme gives under GTK's dark Adwaita: a dark theme whose
// tooltip colours stay light (Qt's own), so that a surface taken from them is light while
// Base, which check boxes and option buttons fill their indicators with, is dark.
inline QPalette gtkDark()
{
    QPalette palette = dark();
    const auto set = [&palette](QPalette::ColorRole role, const QColor &colour) {
        palette.setColor(QPalette::All, role, colour);
    };
    set(QPalette::Window, QColor(0x32, 0x32, 0x32));
    set(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    set(QPalette::Base, QColor(0x24, 0x24, 0x24));
    set(QPalette::AlternateBase, QColor(0x2b, 0x2b, 0x2b));
    set(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    set(QPalette::Button, QColor(0x32, 0x32, 0x32));
    set(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
    set(QPalette::Light, QColor(0x4b, 0x4b, 0x4b));
    set(QPalette::Midlight, QColor(0x2a, 0x2a, 0x2a));
    set(QPalette::Mid, QColor(0x26, 0x26, 0x26));
    set(QPalette::Dark, QColor(0x21, 0x21, 0x21));
    set(QPalette::Shadow, QColor(0x19, 0x19, 0x19));
    set(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc));
    set(QPalette::ToolTipText, QColor(0x00, 0x00, 0x00));
    set(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    set(QPalette::HighlightedText, QColor(0xf0, 0xf0, 0xf0));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x82, 0x82, 0x82));
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(0x32, 0x32, 0x32));
    return palette;
}

// Puts the theme on the application for as long as it lives.
struct ScopedPalette {
    QPalette before = QApplication::palette();
    explicit ScopedPalette(const QPalette &palette) { QApplication::setPalette(palette); }
    ~ScopedPalette() { QApplication::setPalette(before); }
};

} // namespace testpalettes
