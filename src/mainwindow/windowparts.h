#pragma once

#include "startup/windowlook.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

// How the main window's parts build their controls.
namespace windowparts {

// A font the system may lack; it falls back to the system sans at the same size.
inline QFont namedFont(const QFont &base, const QString &family, qreal pointSize, bool bold = false)
{
    QFont font = base;
    font.setFamilies(windowlook::systemFamilies(family) << base.family());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// A control of the design: its name and its place on its parent.
template <typename Widget>
Widget *place(QWidget *parent, const char *name, const QRect &rect)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(rect);
    return widget;
}

} // namespace windowparts
