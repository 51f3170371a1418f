#include "windowlook.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace windowlook {

namespace {

double channelLuminance(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * channelLuminance(rgb.redF()) + 0.7152 * channelLuminance(rgb.greenF())
        + 0.0722 * channelLuminance(rgb.blueF());
}

QAccessibleInterface *windowAsFrame(const QString &className, QObject *object)
{
    if (className != QLatin1String("frmRenamingUtility") && className != QLatin1String("frmHelpThem"))
        return nullptr;
    auto *widget = qobject_cast<QWidget *>(object);
    return widget ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
}

} // namespace

bool designFaceInstalled() { return QFontDatabase::hasFamily(DesignFamily); }

QFont designFont(qreal pointSize)
{
    QFont font = QApplication::font();
    if (designFaceInstalled())
        font.setFamilies({DesignFamily});
    font.setPointSizeF(pointSize);
    return font;
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &wanted, const QColor &background, double minimum)
{
    if (contrastRatio(wanted, background) >= minimum)
        return wanted;
    // Towards whichever end, white or black, leaves more room on this background.
    const bool lighten = contrastRatio(Qt::white, background) > contrastRatio(Qt::black, background);
    const QColor hsl = wanted.toHsl();
    // Greys have no hue; any will do at zero saturation.
    const float hue = std::max(0.0f, hsl.hslHueF());
    const float saturation = hsl.hslSaturationF();
    float lightness = hsl.lightnessF();
    constexpr float step = 0.01f;
    QColor shade = wanted;
    while (contrastRatio(shade, background) < minimum) {
        lightness = lighten ? std::min(1.0f, lightness + step) : std::max(0.0f, lightness - step);
        shade = QColor::fromHslF(hue, saturation, lightness).toRgb();
        if (lightness <= 0.0f || lightness >= 1.0f)
            break;
    }
    return shade;
}

QPalette surfacePalette(QPalette::ColorRole surface)
{
    const QPalette system = QApplication::palette();
    const QColor surfaceColour = system.color(surface);
    QPalette palette = system;
    palette.setColor(QPalette::Window, surfaceColour);
    palette.setColor(QPalette::WindowText, readableOn(system.color(QPalette::WindowText), surfaceColour));
    return palette;
}

bool isDark(const QPalette &palette)
{
    return relativeLuminance(palette.color(QPalette::Window)) < relativeLuminance(palette.color(QPalette::WindowText));
}

void reportWindowsAsFrames()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(windowAsFrame);
}

} // namespace windowlook
