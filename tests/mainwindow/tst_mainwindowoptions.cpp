#include "mainwindowtest.h"

class tst_MainWindowOptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void rememberedFolders_data();
    void rememberedFolders();
    void warningAcrossRestart_data();
    void warningAcrossRestart();
    void storedWarningChoice_data();
    void storedWarningChoice();
    void resetAfterChoices();
    void extensionSentenceFollowsKeystrokes();
    void extensionWrittenBackKeepsModeSentence_data();
    void extensionWrittenBackKeepsModeSentence();
    void optionClicksUpdateOptions();
    void graceNoteTimer_data();
    void graceNoteTimer();
    void closingStoresBothBoxes();
    void logoOpensHelpAndClosingClosesIt();

private:
    TestHome m_home;
};

void tst_MainWindowOptions::rememberedFolders_data()
{
    QTest::addColumn<QString>("lastFrom");
    QTest::addColumn<QString>("lastTo");
    QTest::addColumn<QString>("fromBox");
    QTest::addColumn<QString>("toBox");
    QTest::addColumn<bool>("runEnabled");
    QTest::addColumn<bool>("sameFolder");

    // <tmp> stands for the test's folder; photos/ and out/ hold a file, bare/ holds none.
    QTest::newRow("both existing") << "<tmp>/photos/" << "<tmp>/out/" << "<tmp>/photos/" << "<tmp>/out/" << true
                                   << false;
    QTest::newRow("from missing") << "<tmp>/gone/" << "<tmp>/out/" << "" << "<tmp>/out/" << false << false;
    QTest::newRow("to missing") << "<tmp>/photos/" << "<tmp>/gone/" << "<tmp>/photos/" << "" << false << false;
    QTest::newRow("to folder without files") << "<tmp>/photos/" << "<tmp>/bare/" << "<tmp>/photos/" << "" << false
                                             << false;
    QTest::newRow("one never stored") << "" << "<tmp>/out/" << "" << "<tmp>/out/" << false << false;
    QTest::newRow("same folder") << "<tmp>/photos/" << "<tmp>/photos/" << "<tmp>/photos/" << "<tmp>/photos/" << true
                                 << true;
    QTest::newRow("from longer than 149 characters")
        << "<tmp>/<long>/" << "<tmp>/out/" << "" << "<tmp>/out/" << false << false;
}

void tst_MainWindowOptions::rememberedFolders()
{
    QFETCH(QString, lastFrom);
    QFETCH(QString, lastTo);
    QFETCH(QString, fromBox);
    QFETCH(QString, toBox);
    QFETCH(bool, runEnabled);
    QFETCH(bool, sameFolder);

    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    const QString longName(150, QLatin1Char('x'));
    for (const QString &sub : {QStringLiteral("photos"), QStringLiteral("out"), longName})
        QVERIFY(QDir(folders.path()).mkpath(sub) && writeFile(folders.filePath(sub + "/a.jpg"), "a"));
    QVERIFY(QDir(folders.path()).mkpath(QStringLiteral("bare")));
    const auto expand = [&](QString text) {
        return text.replace(QLatin1String("<tmp>"), folders.path()).replace(QLatin1String("<long>"), longName);
    };

    WindowFixture fixture;
    fixture.storeSetting(QStringLiteral("LastFromFolder"), expand(lastFrom));
    fixture.storeSetting(QStringLiteral("LastToFolder"), expand(lastTo));
    auto window = fixture.makeWindow();

    QCOMPARE(child<QLineEdit>(*window, "tbFromFolder")->text(), expand(fromBox));
    QCOMPARE(child<QLineEdit>(*window, "tbToFolder")->text(), expand(toBox));
    QCOMPARE(child<QPushButton>(*window, "cmdRunQuillet")->isEnabled(), runEnabled);
    QCOMPARE(window->runState().sameFolder, sameFolder);
    QCOMPARE(window->options().fromFolder, expand(fromBox));
    QCOMPARE(window->options().lastToFolder, expand(toBox));
    // A folder not restored is forgotten for the next start as well.
    QCOMPARE(fixture.stored(QStringLiteral("LastFromFolder"), QString()), expand(fromBox));
    QCOMPARE(fixture.stored(QStringLiteral("LastToFolder"), QString()), expand(toBox));
}

void tst_MainWindowOptions::warningAcrossRestart_data()
{
    QTest::addColumn<int>("clicksOnDontShow");
    QTest::addColumn<QString>("storedShowWarning");
    QTest::addColumn<bool>("shownAtRestart");

    QTest::newRow("checked") << 1 << "False" << false;
    QTest::newRow("checked then unchecked") << 2 << "True" << true;
    QTest::newRow("left alone") << 0 << "<none>" << true;
}

void tst_MainWindowOptions::warningAcrossRestart()
{
    QFETCH(int, clicksOnDontShow);
    QFETCH(QString, storedShowWarning);
    QFETCH(bool, shownAtRestart);

    WindowFixture fixture;
    {
        auto window = fixture.makeWindow();
        auto *dontShow = child<QCheckBox>(*window, "chbWarning");
        for (int i = 0; i < clicksOnDontShow; ++i)
            QTest::mouseClick(dontShow, Qt::LeftButton);
        QCOMPARE(fixture.stored(QStringLiteral("ShowWarning")), storedShowWarning);

        QTest::mouseClick(child<QPushButton>(*window, "cmdWarning"), Qt::LeftButton);
        QVERIFY(!child<QFrame>(*window, "fraWarning")->isVisible());
        QVERIFY(!child<QPushButton>(*window, "cmdWarning")->isEnabled());
        QVERIFY(!dontShow->isEnabled());
        // "Okay" stores nothing of its own.
        QCOMPARE(fixture.stored(QStringLiteral("ShowWarning")), storedShowWarning);
        window->close();
    }
    auto restarted = fixture.makeWindow();
    QCOMPARE(child<QFrame>(*restarted, "fraWarning")->isVisible(), shownAtRestart);
    QCOMPARE(child<QPushButton>(*restarted, "cmdWarning")->isEnabled(), shownAtRestart);
    QVERIFY(!child<QCheckBox>(*restarted, "chbWarning")->isChecked());
}

void tst_MainWindowOptions::storedWarningChoice_data()
{
    QTest::addColumn<QString>("stored"); // "<none>" stores nothing
    QTest::addColumn<bool>("shown");

    QTest::newRow("nothing stored") << "<none>" << true;
    QTest::newRow("True") << "True" << true;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("damaged/lower case") << "false" << true;
    QTest::newRow("damaged/empty") << "" << true;
    QTest::newRow("damaged/other word") << "No" << true;
}

// Only the stored "False" hides the warning; any other value keeps it, and the tick box
// writes the stored form back.
void tst_MainWindowOptions::storedWarningChoice()
{
    QFETCH(QString, stored);
    QFETCH(bool, shown);

    WindowFixture fixture;
    if (stored != QLatin1String("<none>"))
        fixture.storeSetting(QStringLiteral("ShowWarning"), stored);
    auto window = fixture.makeWindow();
    QCOMPARE(window->showsWarningAtStart(), shown);
    QCOMPARE(child<QFrame>(*window, "fraWarning")->isVisible(), shown);
    if (!shown)
        return;
    auto *dontShow = child<QCheckBox>(*window, "chbWarning");
    QTest::mouseClick(dontShow, Qt::LeftButton);
    QVERIFY(!window->showsWarningAtStart());
    QCOMPARE(fixture.stored(QStringLiteral("ShowWarning")), QStringLiteral("False"));
    QTest::mouseClick(dontShow, Qt::LeftButton);
    QVERIFY(window->showsWarningAtStart());
    QCOMPARE(fixture.stored(QStringLiteral("ShowWarning")), QStringLiteral("True"));
}

void tst_MainWindowOptions::resetAfterChoices()
{
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    QVERIFY(writeFile(folders.filePath(QStringLiteral("a.jpg")), "a"));
    const QString folder = folders.path() + QLatin1Char('/');

    WindowFixture fixture;
    fixture.storeSetting(QStringLiteral("LastFromFolder"), folder);
    fixture.storeSetting(QStringLiteral("LastToFolder"), folder);
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    QVERIFY(child<QPushButton>(*window, "cmdRunQuillet")->isEnabled());

    QTest::mouseClick(child<QRadioButton>(*window, "optFileExtensions2"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(*window, "tbExtension"), QStringLiteral("gif"));
    QTest::mouseClick(child<QCheckBox>(*window, "chbFilterOn"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(*window, "tbFilterOn"), QStringLiteral("jpg"));
    QTest::keyClicks(child<QLineEdit>(*window, "tbFilePrefix"), QStringLiteral("Trip "));
    QTest::mouseClick(child<QCheckBox>(*window, "chbDeleteAfterSuccess"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(*window, "chbLimitZeros"), Qt::LeftButton);
    QCOMPARE(window->options().filePrefix, QStringLiteral("Trip "));
    QVERIFY(window->options().filterOn);

    QTest::mouseClick(child<QPushButton>(*window, "cmdReset"), Qt::LeftButton);

    QVERIFY(child<QRadioButton>(*window, "optFileExtensions0")->isChecked());
    auto *extension = child<QLineEdit>(*window, "tbExtension");
    QVERIFY(!extension->isEnabled());
    QCOMPARE(extension->text(), QStringLiteral("gif"));
    QVERIFY(!child<QCheckBox>(*window, "chbFilterOn")->isChecked());
    QVERIFY(!child<QLineEdit>(*window, "tbFilterOn")->isEnabled());
    QCOMPARE(child<QLineEdit>(*window, "tbFilterOn")->text(), QString());
    QCOMPARE(child<QLineEdit>(*window, "tbFilePrefix")->text(), QString());
    QVERIFY(!child<QCheckBox>(*window, "chbDeleteAfterSuccess")->isChecked());
    QVERIFY(child<QCheckBox>(*window, "chbLimitZeros")->isChecked());
    QCOMPARE(child<QLineEdit>(*window, "tbFromFolder")->text(), QString());
    QCOMPARE(child<QLineEdit>(*window, "tbToFolder")->text(), QString());
    QVERIFY(!child<QPushButton>(*window, "cmdRunQuillet")->isEnabled());
    QCOMPARE(window->focusWidget(), child<QWidget>(*window, "cmdSetFromFolder"));

    const RenameOptions &options = window->options();
    QCOMPARE(options.extensionMode, ExtensionMode::Maintain);
    QCOMPARE(options.extensionDescription, Maintain);
    QCOMPARE(options.filePrefix, QString());
    QCOMPARE(options.filterText, QString());
    QVERIFY(!options.filterOn);
    QVERIFY(!options.deleteAfterSuccess);
    QVERIFY(options.limitZeros);
    QCOMPARE(options.fromFolder, QString());
    QCOMPARE(options.lastToFolder, QString());
    QCOMPARE(fixture.stored(QStringLiteral("LastFromFolder")), QStringLiteral("<none>"));
    QCOMPARE(fixture.stored(QStringLiteral("LastToFolder")), QStringLiteral("<none>"));
}

void tst_MainWindowOptions::extensionSentenceFollowsKeystrokes()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    auto *extension = child<QLineEdit>(*window, "tbExtension");

    QTest::mouseClick(child<QRadioButton>(*window, "optFileExtensions2"), Qt::LeftButton);
    QVERIFY(extension->isEnabled());
    QCOMPARE(window->options().extensionMode, ExtensionMode::Replace);
    QCOMPARE(window->options().extensionDescription, Replace);

    const QStringList afterEachKey = {Replace + "g", Replace + "gi", Replace + "gif"};
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(extension, QStringLiteral("gif").at(i).toLatin1());
        QCOMPARE(window->options().extensionDescription, afterEachKey.at(i));
    }
    QTest::keyClick(extension, Qt::Key_Backspace);
    QCOMPARE(window->options().extensionDescription, QString(Replace + "gi"));

    QTest::mouseClick(child<QRadioButton>(*window, "optFileExtensions1"), Qt::LeftButton);
    QVERIFY(!extension->isEnabled());
    QCOMPARE(window->options().extensionMode, ExtensionMode::Remove);
    QCOMPARE(window->options().extensionDescription,
             QStringLiteral("File extensions of the renamed files will be removed."));
    QCOMPARE(extension->text(), QStringLiteral("gi"));

    // Back to Replace: the text kept in the box is in the sentence at once.
    QTest::mouseClick(child<QRadioButton>(*window, "optFileExtensions2"), Qt::LeftButton);
    QCOMPARE(window->options().extensionDescription, QString(Replace + "gi"));
}

void tst_MainWindowOptions::extensionWrittenBackKeepsModeSentence_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("sentence");

    QTest::newRow("maintain") << 0 << Maintain;
    QTest::newRow("remove") << 1 << extensionDescriptionFor(ExtensionMode::Remove, QString());
    QTest::newRow("replace") << 2 << extensionDescriptionFor(ExtensionMode::Replace, QStringLiteral("png"));
}

void tst_MainWindowOptions::extensionWrittenBackKeepsModeSentence()
{
    QFETCH(int, option);
    QFETCH(QString, sentence);

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    const QByteArray name = "optFileExtensions" + QByteArray::number(option);
    QTest::mouseClick(child<QRadioButton>(*window, name.constData()), Qt::LeftButton);
    // What a run reports of its cleaned text.
    window->runHost().reported({RunEvent::Kind::ExtensionCleaned, QStringLiteral("png")});
    QCOMPARE(window->options().extensionDescription, sentence);
    QCOMPARE(child<QLineEdit>(*window, "tbExtension")->text(), QStringLiteral("png"));
}

void tst_MainWindowOptions::optionClicksUpdateOptions()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);

    QTest::mouseClick(child<QCheckBox>(*window, "chbLimitZeros"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(*window, "chbPreventOverwrite"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(*window, "chbDeleteAfterSuccess"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(*window, "chbFilterOn"), Qt::LeftButton);
    auto *filter = child<QLineEdit>(*window, "tbFilterOn");
    QVERIFY(filter->isEnabled());
    QTest::keyClicks(filter, QStringLiteral(" jpg,png"));
    QTest::keyClicks(child<QLineEdit>(*window, "tbFilePrefix"), QStringLiteral(" Trip "));

    const RenameOptions &options = window->options();
    QVERIFY(!options.limitZeros);
    QVERIFY(!options.preventOverwrite);
    QVERIFY(options.deleteAfterSuccess);
    QVERIFY(options.filterOn);
    QCOMPARE(options.filterText, QStringLiteral(" jpg,png"));
    QCOMPARE(options.filePrefix, QStringLiteral(" Trip "));

    // Unticking the filter disables its box and keeps its text.
    QTest::mouseClick(child<QCheckBox>(*window, "chbFilterOn"), Qt::LeftButton);
    QVERIFY(!filter->isEnabled());
    QVERIFY(!options.filterOn);
    QCOMPARE(filter->text(), QStringLiteral(" jpg,png"));
}

void tst_MainWindowOptions::graceNoteTimer_data()
{
    QTest::addColumn<QString>("statusBefore");
    QTest::addColumn<QString>("statusAfter");
    QTest::addColumn<bool>("runningAfter");

    QTest::newRow("welcome shown/empties and stops") << Welcome << "" << false;
    QTest::newRow("empty/welcome again") << "" << Welcome << true;
    QTest::newRow("completion text/welcome")
        << "Successful Copy and Rename Completed. Congratulations" << Welcome << true;
    QTest::newRow("welcome with a blank/welcome") << Welcome + " " << Welcome << true;
}

void tst_MainWindowOptions::graceNoteTimer()
{
    QFETCH(QString, statusBefore);
    QFETCH(QString, statusAfter);
    QFETCH(bool, runningAfter);

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    window->runHost().setStatus(statusBefore);
    window->runHost().reported({RunEvent::Kind::ClosingReached, QString()});
    tick(window->graceNoteTimer());
    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(), statusAfter);
    QCOMPARE(window->graceNoteTimer()->isActive(), runningAfter);
}

void tst_MainWindowOptions::closingStoresBothBoxes()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    auto *to = child<QLineEdit>(*window, "tbToFolder");
    to->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(to, QStringLiteral(" /typed/to "));
    child<QLineEdit>(*window, "tbFromFolder")->setText(QStringLiteral("/chosen/from/"));
    // Something else wrote the store meanwhile; closing must put the boxes' texts back.
    fixture.storeSetting(QStringLiteral("LastFromFolder"), QStringLiteral("/elsewhere/"));
    fixture.storeSetting(QStringLiteral("LastToFolder"), QStringLiteral("/elsewhere/"));

    QVERIFY(window->close());
    QVERIFY(window->runHost().stopRequested());
    QCOMPARE(fixture.stored(QStringLiteral("LastFromFolder")), QStringLiteral("/chosen/from/"));
    QCOMPARE(fixture.stored(QStringLiteral("LastToFolder")), QStringLiteral("/typed/to"));
}

void tst_MainWindowOptions::logoOpensHelpAndClosingClosesIt()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);

    QTest::mouseClick(child<QWidget>(*window, "imgLogo"), Qt::LeftButton);
    QPointer<HelpWindow> help = window->helpWindow();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QVERIFY(help->isWindow());
    QCOMPARE(help->parentWidget(), nullptr);
    QVERIFY(window->helpWindowOpened());
    QCOMPARE(window->focusWidget(), child<QWidget>(*window, "cmdSetFromFolder"));

    // A second click brings the same window back instead of opening another.
    QTest::mouseClick(child<QWidget>(*window, "imgLogo"), Qt::LeftButton);
    QCOMPARE(window->helpWindow(), help.data());

    window->close();
    QVERIFY(!help || !help->isVisible());
}

QTEST_MAIN(tst_MainWindowOptions)
#include "tst_mainwindowoptions.moc"
