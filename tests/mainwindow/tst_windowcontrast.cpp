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

namespace {

// Contrast as the web content guidelines define it, written out here so that the test
// does not lean on the program's own formula.
double luminance(const QColor &colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a widget's text is drawn on: its own fill, or the nearest parent's.
QColor fillBehind(const QWidget *widget)
{
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (at->autoFillBackground() || at->isWindow())
            return at->palette().color(at->backgroundRole());
    }
    return QColor();
}

bool largeText(const QFont &font) { return font.pointSizeF() >= 18 || (font.bold() && font.pointSizeF() >= 14); }

// Every readable thing shown on the window, with the contrast it reaches and needs:
// "name: ratio < needed" for each that falls short.
QStringList shortfalls(QWidget *window)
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
QImage shot(QWidget *window) { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

QRect inWindow(QWidget *control, QWidget *window)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// The pixels of a rectangle's outline.
QList<QPoint> outline(const QRect &rect)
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
QString focusFrameShortfall(const QImage &unfocused, const QImage &focused, const QRect &control)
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
QWidget *shownArea(QWidget *window)
{
    for (QWidget *panel : window->findChildren<QWidget *>(QStringLiteral("fraWarning"))) {
        if (panel->isVisibleTo(window))
            return panel;
    }
    return window;
}

// Every control that the keyboard can reach on the window as it is now: by Tab, or, for the
// option buttons that Tab passes by while another of them is selected, by the arrow keys.
QList<QWidget *> focusable(QWidget *window)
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
void useDesktopFace(QWidget *window)
{
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        QFont font = widget->font();
        font.setFamilies({QStringLiteral("DejaVu Sans")});
        widget->setFont(font);
    }
}

bool activate(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// A control as a failure names it: by its name, or by its kind and caption.
QString nameOf(QWidget *control)
{
    if (!control->objectName().isEmpty())
        return control->objectName();
    const auto *button = qobject_cast<QAbstractButton *>(control);
    return QString::fromLatin1(control->metaObject()->className()) + (button ? u' ' + button->text() : QString());
}

// The focus frame of every reachable control of the window: "name: ratio" for each that
// cannot be seen well enough. The control focused at the start is measured as it is.
QStringList focusFrameShortfalls(QWidget *window)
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
QStringList indicatorShortfalls(QWidget *window)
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
QRect indicatorArea(QAbstractButton *button, QWidget *window)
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
double strongestInside(const QImage &image, const QRect &indicator, const QColor &against)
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
QStringList tickShortfalls(QWidget *window)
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

} // namespace

class tst_WindowContrast : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void mainWindow_data();
    void mainWindow();
    void helpWindow_data();
    void helpWindow();
    void focusFrames_data();
    void focusFrames();
    void ringFollowsTheKeyboard();
    void messageBoxFocusFrames_data();
    void messageBoxFocusFrames();
    void indicators_data();
    void indicators();
    void tickedToldFromUnticked_data();
    void tickedToldFromUnticked();
    void tickedToldFromUntickedUnderTheGtkTheme();
    void lightLookAsDesigned();
    void themeSwitchedWhileOpen();

private:
    TestHome m_home;
};

void tst_WindowContrast::mainWindow_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("folder");

    QTest::newRow("light/warning") << testpalettes::light() << true << "";
    QTest::newRow("light/controls") << testpalettes::light() << false << "/home/user/Pictures/";
    QTest::newRow("dark/warning") << testpalettes::dark() << true << "";
    QTest::newRow("dark/controls") << testpalettes::dark() << false << "/home/user/Pictures/";
}

void tst_WindowContrast::mainWindow()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, warning);
    QFETCH(QString, folder);
    testpalettes::ScopedPalette theme(palette);

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    if (!warning)
        dismissWarning(*window);
    child<QLineEdit>(*window, "tbFromFolder")->setText(folder);
    // Enabled, so that its colours count.
    QTest::mouseClick(child<QRadioButton>(*window, "optFileExtensions2"), Qt::LeftButton);
    child<QCheckBox>(*window, "chbFilterOn")->setChecked(true);

    const QStringList found = shortfalls(window.get());
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1String("\n"))));
}

void tst_WindowContrast::helpWindow_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("hover");

    for (const auto &[name, palette] : {std::pair{"light", testpalettes::light()}, std::pair{"dark", testpalettes::dark()}}) {
        QTest::addRow("%s/introduction", name) << palette << 0 << "";
        QTest::addRow("%s/question hovered", name) << palette << 0 << "lblIntroduction1";
        QTest::addRow("%s/questions after the background", name) << palette << 0 << "window";
        QTest::addRow("%s/about us links", name) << palette << 3 << "";
    }
}

void tst_WindowContrast::helpWindow()
{
    QFETCH(QPalette, palette);
    QFETCH(int, section);
    QFETCH(QString, hover);
    testpalettes::ScopedPalette theme(palette);

    HelpWindow help([](const QString &) {});
    help.setAttribute(Qt::WA_DeleteOnClose, false);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QTest::mouseClick(help.findChild<QPushButton *>(QStringLiteral("cmdHelp%1").arg(section)), Qt::LeftButton);
    auto *question = help.findChild<QWidget *>(QStringLiteral("lblIntroduction1"));
    const auto questionContrast = [&] {
        return contrast(question->palette().color(QPalette::WindowText), fillBehind(question));
    };
    const double before = questionContrast();
    if (!hover.isEmpty()) {
        QTest::mouseMove(question);
        if (hover == QLatin1String("window"))
            QTest::mouseMove(&help, QPoint(40, 250));
    }

    QStringList found = shortfalls(&help);
    // A hover keeps the question as easy to read as it was, or at least at 7:1.
    if (questionContrast() < std::min(before, 7.0))
        found << QStringLiteral("question after the hover: %1 < %2").arg(questionContrast()).arg(std::min(before, 7.0));
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1String("\n"))));
}

void tst_WindowContrast::focusFrames_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("desktopFace");
    QTest::addColumn<QString>("view");

    for (const auto &[name, palette] : {std::pair{"light", testpalettes::light()}, std::pair{"dark", testpalettes::dark()}}) {
        for (const auto &[faceName, desktopFace] : {std::pair{"design face", false}, std::pair{"desktop face", true}}) {
            for (const char *view : {"warning", "controls", "help introduction", "help about us"})
                QTest::addRow("%s/%s/%s", name, faceName, view) << palette << desktopFace << QString::fromLatin1(view);
        }
    }
}

void tst_WindowContrast::focusFrames()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, desktopFace);
    QFETCH(QString, view);
    testpalettes::ScopedPalette theme(palette);

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    QStringList found;
    if (view.startsWith(QLatin1String("help"))) {
        dismissWarning(*window);
        HelpWindow help([](const QString &) {});
        help.setAttribute(Qt::WA_DeleteOnClose, false);
        if (desktopFace)
            useDesktopFace(&help);
        help.show();
        QVERIFY(activate(&help));
        QTest::mouseClick(help.findChild<QPushButton *>(view.endsWith(QLatin1String("us")) ? "cmdHelp3" : "cmdHelp0"),
                          Qt::LeftButton);
        found = focusFrameShortfalls(&help);
    } else {
        if (desktopFace)
            useDesktopFace(window.get());
        QVERIFY(activate(window.get()));
        if (view == QLatin1String("warning")) {
            // The Okay button holds the focus from the start, and shows it.
            QCOMPARE(window->focusWidget(), child<QWidget>(*window, "cmdWarning"));
        } else {
            dismissWarning(*window);
            QTest::mouseClick(child<QRadioButton>(*window, "optFileExtensions2"), Qt::LeftButton);
            child<QCheckBox>(*window, "chbFilterOn")->setChecked(true);
            child<QPushButton>(*window, "cmdRunQuillet")->setEnabled(true);
        }
        found = focusFrameShortfalls(window.get());
        QStringList names;
        for (QWidget *control : focusable(window.get()))
            names << control->objectName();
        // The designed controls off the panel, and the logo.
        const qsizetype expected = view == QLatin1String("warning") ? 3 : 17;
        if (names.size() != expected)
            found << QStringLiteral("reachable: ") + names.join(u' ');
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1String("\n"))));
}

void tst_WindowContrast::ringFollowsTheKeyboard()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    QVERIFY(activate(window.get()));
    auto *ring = window->findChild<QWidget *>(QStringLiteral("focusRing"));
    QVERIFY(ring);
    const auto around = [&](const char *name) {
        QWidget *control = child<QWidget>(*window, name);
        return ring->isVisible() && ring->geometry().contains(inWindow(control, window.get()))
            && inWindow(control, window.get()).adjusted(-2, -2, 2, 2).contains(ring->geometry());
    };
    QVERIFY(around("cmdWarning"));

    // Answered by Return, the warning leaves the keyboard, and the ring, on "From".
    QTest::keyClick(child<QWidget>(*window, "cmdWarning"), Qt::Key_Return);
    QVERIFY(around("cmdSetFromFolder"));
    QTest::keyClick(child<QWidget>(*window, "cmdSetFromFolder"), Qt::Key_Tab);
    QVERIFY(around("chbLimitZeros"));
    QTest::keyClick(child<QWidget>(*window, "chbLimitZeros"), Qt::Key_Backtab);
    QVERIFY(around("cmdSetFromFolder"));

    // Another window takes the keyboard: the ring goes with it.
    HelpWindow help([](const QString &) {});
    help.setAttribute(Qt::WA_DeleteOnClose, false);
    help.show();
    QVERIFY(activate(&help));
    QVERIFY(!ring->isVisible());
    QVERIFY(activate(window.get()));
    QVERIFY(around("cmdSetFromFolder"));
}

void tst_WindowContrast::messageBoxFocusFrames_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << testpalettes::light();
    QTest::newRow("dark") << testpalettes::dark();
}

void tst_WindowContrast::messageBoxFocusFrames()
{
    QFETCH(QPalette, palette);
    testpalettes::ScopedPalette theme(palette);
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);

    MessageBoxRequest request;
    request.text = QStringLiteral("Undo the last run?");
    request.buttons = MessageButtons::YesNo;
    request.defaultButton = MessageButton::No;
    request.detailedText = QStringLiteral("remove the copy /tmp/01.txt");
    QStringList found;
    bool shown = false;
    answerNextMessageBox([&](QMessageBox *box) {
        shown = true;
        if (!activate(box))
            found << QStringLiteral("the box never became active");
        // With the details open, so that their view is reachable too.
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                button->click();
        }
        found << focusFrameShortfalls(box);
        box->button(QMessageBox::No)->click();
    });
    nativedialogs::showMessageBox(window.get(), request);
    QVERIFY(shown);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1String("\n"))));
}

void tst_WindowContrast::indicators_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("warning");

    for (const auto &[name, palette] : {std::pair{"light", testpalettes::light()}, std::pair{"dark", testpalettes::dark()}}) {
        QTest::addRow("%s/warning", name) << palette << true;
        QTest::addRow("%s/options", name) << palette << false;
    }
}

void tst_WindowContrast::indicators()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, warning);
    testpalettes::ScopedPalette theme(palette);

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    QStringList found;
    if (!warning) {
        dismissWarning(*window);
        // Every box unticked, and each option button unticked in one of two turns.
        for (const char *name : {"chbLimitZeros", "chbPreventOverwrite", "chbDeleteAfterSuccess", "chbFilterOn"})
            child<QCheckBox>(*window, name)->setChecked(false);
        found << indicatorShortfalls(window.get());
        child<QRadioButton>(*window, "optFileExtensions1")->setChecked(true);
    }
    found << indicatorShortfalls(window.get());
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1String("\n"))));
}

void tst_WindowContrast::tickedToldFromUnticked_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << testpalettes::light();
    QTest::newRow("dark") << testpalettes::dark();
    QTest::newRow("dark with light tooltip colours, as GTK's") << testpalettes::gtkDark();
}

void tst_WindowContrast::tickedToldFromUnticked()
{
    QFETCH(QPalette, palette);
    testpalettes::ScopedPalette theme(palette);
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QStringList found = tickShortfalls(window.get());
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1String("\n"))));
}

// The same under the GTK platform theme with GTK's dark Adwaita, as a desktop gives them: in
// a process of its own (the theme is chosen as the application starts), on a display of its
// own (the theme needs one, even for offscreen windows).
void tst_WindowContrast::tickedToldFromUntickedUnderTheGtkTheme()
{
    if (qEnvironmentVariableIsSet("QUILLET_TEST_UNDER_GTK")) {
        const QPalette palette = QApplication::palette();
        QVERIFY2(luminance(palette.color(QPalette::Window)) < luminance(palette.color(QPalette::WindowText)),
                 "the GTK theme gave no dark palette");
        WindowFixture fixture;
        auto window = fixture.makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QStringList found = tickShortfalls(window.get());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1String("\n"))));
        return;
    }
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqgtk3.so");
    if (!QFileInfo::exists(plugin))
        QSKIP("Qt's GTK platform theme is not installed (qt6-gtk-platformtheme)");
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("no Xvfb to give the GTK theme a display (xvfb)");

    QProcess server;
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
    const auto stopServer = qScopeGuard([&server] {
        server.terminate();
        if (!server.waitForFinished(10000))
            server.kill();
    });
    QByteArray display;
    while (!display.contains('\n') && server.waitForReadyRead(30000))
        display += server.readAllStandardOutput();
    QVERIFY2(display.contains('\n'), "Xvfb named no display");

    QProcess test;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(display.trimmed()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
    environment.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
    environment.insert(QStringLiteral("QUILLET_TEST_UNDER_GTK"), QStringLiteral("1"));
    // Under LeakSanitizer GTK's start-up leaves what it keeps for the process's life (its
    // session bus connection among it); this process's own rows check the window for leaks.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       sanitizer.isEmpty() ? QStringLiteral("detect_leaks=0") : sanitizer + QStringLiteral(":detect_leaks=0"));
    test.setProcessEnvironment(environment);
    test.setProcessChannelMode(QProcess::MergedChannels);
    test.start(QCoreApplication::applicationFilePath(), {"tickedToldFromUntickedUnderTheGtkTheme"});
    QVERIFY2(test.waitForFinished(120000), "the test under the GTK theme did not finish within 120 s");
    const QByteArray output = test.readAll();
    QVERIFY2(test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0, output.constData());
}

void tst_WindowContrast::lightLookAsDesigned()
{
    testpalettes::ScopedPalette theme(testpalettes::light());
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    for (const char *name : {"tbFromFolder", "tbToFolder"})
        QCOMPARE(child<QWidget>(*window, name)->palette().color(QPalette::Base), QColor(224, 224, 224));
    for (const char *name : {"Shape1_0", "Shape1_1", "Shape1_2", "Shape1_3", "Shape1_4"})
        QCOMPARE(child<QWidget>(*window, name)->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    QCOMPARE(child<QWidget>(*window, "lblWarning")->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    HelpWindow help([](const QString &) {});
    help.setAttribute(Qt::WA_DeleteOnClose, false);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    const auto colourOf = [&help](const char *name) {
        return help.findChild<QWidget *>(QString::fromLatin1(name))->palette().color(QPalette::WindowText);
    };
    QCOMPARE(colourOf("lblAboutUs0"), QColor(0, 0, 255));
    QTest::mouseMove(help.findChild<QWidget *>(QStringLiteral("lblIntroduction1")));
    QCOMPARE(colourOf("lblIntroduction1"), QColor(0, 0, 255));
    QTest::mouseMove(&help, QPoint(40, 250));
    QCOMPARE(colourOf("lblIntroduction1"), QColor(0, 0, 0));
}

void tst_WindowContrast::themeSwitchedWhileOpen()
{
    testpalettes::ScopedPalette theme(testpalettes::light());
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    HelpWindow help([](const QString &) {});
    help.setAttribute(Qt::WA_DeleteOnClose, false);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QTest::mouseClick(help.findChild<QPushButton *>(QStringLiteral("cmdHelp3")), Qt::LeftButton);

    QApplication::setPalette(testpalettes::dark());

    QStringList found = shortfalls(window.get());
    found << shortfalls(&help);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1String("\n"))));
}

QTEST_MAIN(tst_WindowContrast)
#include "tst_windowcontrast.moc"
