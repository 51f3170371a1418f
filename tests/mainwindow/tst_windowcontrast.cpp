#include "windowfixture.h"

#include "help/frmhelpthem.h"
#include "support/testpalettes.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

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

} // namespace

class tst_WindowContrast : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void mainWindow_data();
    void mainWindow();
    void helpWindow_data();
    void helpWindow();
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

    frmHelpThem help([](const QString &) {});
    help.setAttribute(Qt::WA_DeleteOnClose, false);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QTest::mouseClick(help.findChild<QPushButton *>(QStringLiteral("cmdHelp%1").arg(section)), Qt::LeftButton);
    if (!hover.isEmpty()) {
        QTest::mouseMove(help.findChild<QWidget *>(QStringLiteral("lblIntroduction1")));
        if (hover == QLatin1String("window"))
            QTest::mouseMove(&help, QPoint(40, 250));
    }

    const QStringList found = shortfalls(&help);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1String("\n"))));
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

    frmHelpThem help([](const QString &) {});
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
    frmHelpThem help([](const QString &) {});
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
