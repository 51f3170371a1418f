#include "windowfixture.h"

// Writes the window as it looks after start, for people to look at.
class tst_MainWindowScreenshot : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void afterStart()
    {
        WindowFixture fixture;
        auto window = fixture.makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QString withWarning = QStringLiteral(QUILLET_SCREENSHOT_DIR "/mainwindow-warning.png");
        QVERIFY(window->grab().save(withWarning));

        dismissWarning(*window);
        const QString path = QStringLiteral(QUILLET_SCREENSHOT_DIR "/mainwindow.png");
        const QPixmap shot = window->grab();
        QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(635, 163));
        QVERIFY(shot.save(path));
        qInfo("main window after start: %s (with the warning: %s)", qPrintable(path), qPrintable(withWarning));
    }

private:
    QTemporaryDir m_home;
};

QTEST_MAIN(tst_MainWindowScreenshot)
#include "tst_mainwindowscreenshot.moc"
