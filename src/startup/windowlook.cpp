#include "windowlook.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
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
    if (className != QLatin1String("frmRenamingUtility") && className != QLatin1String("frmHelpThem"))
        return nullptr;
    auto *widget = qobject_cast<QWidget *>(object);
    return widget ? new WindowAccessible(widget) : nullptr;
}

// The fills of the controls beside the target that the ring's outer line crosses.
QList<QColor> fillsAround(const QWidget *target, const QRect &ring, const QWidget *self)
{
    QList<QColor> fills{fillBehind(target->parentWidget())};
    for (QObject *object : target->parentWidget()->children()) {
        auto *sibling = qobject_cast<QWidget *>(object);
        if (!sibling || sibling == target || sibling == self || sibling->isWindow() || !sibling->isVisible()
            || !sibling->autoFillBackground() || !sibling->geometry().intersects(ring)
            || ring.adjusted(1, 1, -1, -1).contains(sibling->geometry()))
            continue;
        fills << sibling->palette().color(sibling->backgroundRole());
    }
    return fills;
}

// The colours of the target's own edge, under the ring's inner line: its fill and, for the
// framed controls, the frame's line, which the common styles draw a shade darker than the
// window.
QList<QColor> edgeColours(const QWidget *target)
{
    const QPalette &palette = target->palette();
    QList<QColor> colours{fillBehind(target)};
    if (qobject_cast<const QPushButton *>(target))
        colours << palette.color(QPalette::Button) << palette.color(QPalette::Window).darker(140);
    if (qobject_cast<const QLineEdit *>(target) || qobject_cast<const QAbstractScrollArea *>(target))
        colours << palette.color(QPalette::Base) << palette.color(QPalette::Window).darker(140);
    return colours;
}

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
        if (!m_target)
            return;
        const QColor wanted = m_target->palette().color(QPalette::Highlight);
        const QColor outer = readableOnAll(wanted, fillsAround(m_target, geometry(), this), LineContrast);
        const QColor inner = readableOnAll(wanted, edgeColours(m_target), LineContrast);
        QPainter painter(this);
        const QRect all = rect();
        const QRect edge = all.adjusted(1, 1, -1, -1);
        painter.setClipRegion(QRegion(all) - QRegion(edge));
        painter.fillRect(all, outer);
        painter.setClipRegion(QRegion(edge) - QRegion(edge.adjusted(1, 1, -1, -1)));
        painter.fillRect(edge, inner);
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
        QWidget *parent = m_target->parentWidget();
        if (parentWidget() != parent)
            setParent(parent);
        // One pixel outside the control and one on its edge: the controls stand close, and
        // a wider ring would cover their neighbours' captions.
        setGeometry(m_target->geometry().adjusted(-1, -1, 1, 1));
        raise();
        show();
        update();
    }

    QWidget *m_window;
    QPointer<QWidget> m_target;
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

QColor readableOnAll(const QColor &wanted, const QList<QColor> &backgrounds, double minimum)
{
    const auto enough = [&](const QColor &colour) {
        return std::all_of(backgrounds.begin(), backgrounds.end(),
                           [&](const QColor &background) { return contrastRatio(colour, background) >= minimum; });
    };
    if (backgrounds.isEmpty() || enough(wanted))
        return wanted;
    double luminance = 0;
    for (const QColor &background : backgrounds)
        luminance += relativeLuminance(background);
    const bool lighten = luminance / double(backgrounds.size()) < 0.18;
    const QColor hsl = wanted.toHsl();
    const float hue = std::max(0.0f, hsl.hslHueF());
    const float saturation = hsl.hslSaturationF();
    float lightness = hsl.lightnessF();
    QColor shade = wanted;
    while (!enough(shade) && lightness > 0.0f && lightness < 1.0f) {
        lightness = lighten ? std::min(1.0f, lightness + 0.01f) : std::max(0.0f, lightness - 0.01f);
        shade = QColor::fromHslF(hue, saturation, lightness).toRgb();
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
    // The ring moves into whichever panel holds the focused control.
    if (!window->findChild<QFocusFrame *>(QStringLiteral("focusRing")))
        new FocusRing(window);
}

} // namespace windowlook
