#include "windowfixture.h"

#include "support/testpalettes.h"

#include <QLineEdit>

// Writes the window as it looks after start, in a light and a dark theme, for people to
// look at.
class tst_MainWindowScreenshot : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void afterStart_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << testpalettes::light() << "light";
        QTest::newRow("dark") << testpalettes::dark() << "dark";
    }

    void afterStart()
    {
        QFETCH(QPalette, palette);
        QFETCH(QString, theme);
        testpalettes::ScopedPalette applied(palette);

        WindowFixture fixture;
        auto window = fixture.makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QString withWarning = QStringLiteral(QUILLET_SCREENSHOT_DIR "/mainwindow-warning-%1.png").arg(theme);
        QVERIFY(window->grab().save(withWarning));

        dismissWarning(*window);
        // With folders in the boxes, so that their text shows.
        child<QLineEdit>(*window, "tbFromFolder")->setText(QStringLiteral("/home/user/Pictures/Trip 2003/"));
        child<QLineEdit>(*window, "tbToFolder")->setText(QStringLiteral("/home/user/Pictures/Renamed/"));
        const QString path = QStringLiteral(QUILLET_SCREENSHOT_DIR "/mainwindow-%1.png").arg(theme);
        const QPixmap shot = window->grab();
        QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(635, 163));
        QVERIFY(shot.save(path));
        qInfo("main window after start: %s (with the warning: %s)", qPrintable(path), qPrintable(withWarning));
    }

private:
    TestHome m_home;
};

QTEST_MAIN(tst_MainWindowScreenshot)
#include "tst_mainwindowscreenshot.moc"
