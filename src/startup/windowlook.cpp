#include "windowlook.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QTransform>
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

const char *const DecorativeProperty = "quilletDecorative";
const char *const CoveringPanelProperty = "quilletCoveringPanel";

// A window as screen readers see it: its controls without the decoration, and only the
// covering panel while that is shown.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return int(reportedChildren(widget()).size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> children = reportedChildren(widget());
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(reportedChildren(widget()).indexOf(static_cast<QWidget *>(child->object())));
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (QWidget *control : reportedChildren(widget())) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            if (accessible && accessible->rect().contains(x, y))
                return accessible;
        }
        return nullptr;
    }
};

QAccessibleInterface *windowAsFrame(const QString &className, QObject *object)
{
    if (className != QLatin1String("MainWindow") && className != QLatin1String("HelpWindow"))
        return nullptr;
    auto *widget = qobject_cast<QWidget *>(object);
    return widget ? new WindowAccessible(widget) : nullptr;
}

// Whichever of a dark and a light shade of the wanted colour stands out from a pixel by
// the contrast lines need: the dark one on anything lighter than the middle grey (where
// black and white stand out equally), the light one on the rest.
struct RingShades {
    QColor dark;
    QColor light;

    explicit RingShades(const QColor &wanted)
    {
        const QColor hsl = wanted.toHsl();
        const float hue = std::max(0.0f, hsl.hslHueF());
        const float saturation = hsl.hslSaturationF();
        const auto shade = [&](double luminance, float step) {
            float lightness = hsl.lightnessF();
            QColor colour = wanted.toRgb();
            while ((step < 0 ? relativeLuminance(colour) > luminance : relativeLuminance(colour) < luminance)
                   && lightness > 0.0f && lightness < 1.0f) {
                lightness = std::clamp(lightness + step, 0.0f, 1.0f);
                colour = QColor::fromHslF(hue, saturation, lightness).toRgb();
            }
            return colour;
        };
        dark = shade(DarkestNeighbour, -0.01f);
        light = shade(LightestNeighbour, 0.01f);
    }

    const QColor &on(const QColor &beneath) const
    {
        return relativeLuminance(beneath) > MiddleGrey ? dark : light;
    }

    // Black and white stand out equally from this grey.
    static constexpr double MiddleGrey = 0.179;
    // Three to one from anything lighter, and from anything darker, than the middle grey;
    // a little beyond, for what rounding takes.
    static constexpr double DarkestNeighbour = (MiddleGrey + 0.05) / (LineContrast + 0.3) - 0.05;
    static constexpr double LightestNeighbour = (MiddleGrey + 0.05) * (LineContrast + 0.3) - 0.05;
};

class FocusRing : public QFocusFrame {
public:
    explicit FocusRing(QWidget *window) : QFocusFrame(window), m_window(window)
    {
        setObjectName(QStringLiteral("focusRing"));
        hide();
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
        if (window->isActiveWindow())
            follow(window->focusWidget());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_target)
            return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::ZOrderChange:
            place();
            break;
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        if (!m_target || m_rendering)
            return;
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), m_ring);
        // Whatever repainted here may have changed what the ring covers; a window cannot be
        // drawn again from inside its own painting, so the ring looks once this is done.
        if (!m_refreshPending) {
            m_refreshPending = true;
            QTimer::singleShot(0, this, [this] {
                m_refreshPending = false;
                refresh();
            });
        }
    }

private:
    void follow(QWidget *now)
    {
        if (m_target)
            m_target->removeEventFilter(this);
        const bool ours = now && now != m_window && now->window() == m_window && now->parentWidget();
        m_target = ours ? now : nullptr;
        if (!m_target) {
            hide();
            return;
        }
        m_target->installEventFilter(this);
        place();
    }

    void place()
    {
        if (!m_target || !m_target->isVisible()) {
            hide();
            return;
        }
        // On the window itself, above every panel: a panel's own edge does not cut it off,
        // and no panel can be taken away with it.
        // The controls stand close: a ring further out would cover their neighbours'
        // captions. A caption alone, sized to its text, has no edge of its own to take the
        // inner line: the whole ring goes around it.
        const int out = qobject_cast<QLabel *>(m_target.data()) ? 2 : 1;
        setGeometry(QRect(m_target->mapTo(m_window, QPoint(0, 0)), m_target->size()).adjusted(-out, -out, out, out));
        raise();
        show();
        m_ring = QImage();
        refresh();
    }

    // Takes what the window shows under the ring, without it, and gives each pixel of the
    // ring whichever shade stands out from what it covers. Repaints only on a change, so
    // that the repaint's own look comes to rest.
    void refresh()
    {
        if (!m_target || !isVisible())
            return;
        // The ring's two pixels: outside the control and on its edge, or both outside.
        const QRect all = rect();
        const QRegion ring = QRegion(all) - QRegion(all.adjusted(2, 2, -2, -2));
        const qreal ratio = devicePixelRatioF();
        QImage beneath((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
        beneath.setDevicePixelRatio(ratio);
        beneath.fill(Qt::white);
        m_rendering = true;
        m_window->render(&beneath, QPoint(), ring.translated(pos()), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        m_rendering = false;

        const RingShades shades(m_target->palette().color(QPalette::Highlight));
        QImage painted(beneath.size(), QImage::Format_ARGB32_Premultiplied);
        painted.setDevicePixelRatio(ratio);
        painted.fill(Qt::transparent);
        for (const QRect &part : QTransform::fromScale(ratio, ratio).map(ring)) {
            const QRect inside = part.intersected(beneath.rect());
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                for (int x = inside.left(); x <= inside.right(); ++x)
                    painted.setPixelColor(x, y, shades.on(beneath.pixelColor(x, y)));
            }
        }
        if (painted == m_ring)
            return;
        m_ring = painted;
        update(ring);
    }

    QWidget *m_window;
    QPointer<QWidget> m_target;
    QImage m_ring;
    bool m_rendering = false;
    bool m_refreshPending = false;
};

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

QFont narrowFont(qreal pointSize)
{
    QFont font = designFont(pointSize);
    if (QFontDatabase::hasFamily(NarrowFamily))
        font.setFamilies({NarrowFamily});
    else
        font.setStretch(NarrowStretch);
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

QColor fillBehind(const QWidget *widget)
{
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (at->autoFillBackground() || at->isWindow())
            return at->palette().color(at->backgroundRole());
    }
    return QApplication::palette().color(QPalette::Window);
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

void markDecorative(QWidget *widget) { widget->setProperty(DecorativeProperty, true); }

void setCoveringPanel(QWidget *window, QWidget *panel)
{
    window->setProperty(CoveringPanelProperty, QVariant::fromValue(static_cast<QObject *>(panel)));
}

QList<QWidget *> reportedChildren(const QWidget *window)
{
    auto *panel = qobject_cast<QWidget *>(window->property(CoveringPanelProperty).value<QObject *>());
    const bool covered = panel && panel->isVisibleTo(window);
    QList<QWidget *> children;
    for (QObject *object : window->children()) {
        auto *control = qobject_cast<QWidget *>(object);
        if (!control || control->isWindow() || qobject_cast<QFocusFrame *>(control)
            || control->property(DecorativeProperty).toBool() || (covered && control != panel))
            continue;
        children << control;
    }
    return children;
}

void showFocusRing(QWidget *window)
{
    if (!window->findChild<QFocusFrame *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly))
        new FocusRing(window);
}

} // namespace windowlook
