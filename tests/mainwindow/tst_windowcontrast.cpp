#include "contrastchecks.h"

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
