#pragma once

#include "startup/windowlook.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <algorithm>

// Where control lies in a picture grabbed of window.
inline QRect pictureArea(const QWidget &window, const QWidget *control, const QImage &picture)
{
    const qreal ratio = picture.devicePixelRatio();
    const QRectF logical(QPointF(control->mapTo(&window, QPoint(0, 0))), QSizeF(control->size()));
    return QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect().intersected(picture.rect());
}

// The strongest contrast between the colour that fills most of the area (its background)
// and any other colour in it: a caption drawn in a colour too close to its background, or
// not drawn at all, stays near 1.
inline double captionContrast(const QImage &picture, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double strongest = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        strongest = std::max(strongest, windowlook::contrastRatio(QColor(background), QColor(it.key())));
    return strongest;
}

