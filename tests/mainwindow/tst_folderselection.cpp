#include "folderselectiontest.h"

class tst_FolderSelection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void chooseFrom_data();
    void chooseFrom();
    void chooseTo();
    void startFolder_data();
    void startFolder();
    void clickIntoBoxOpensChooserKeyboardTypes();
    void typedHomeFolder_data();
    void typedHomeFolder();
    void runButtonCountsOnlySpacesAsBlank_data();
    void runButtonCountsOnlySpacesAsBlank();
    void nameFilter();
    void realDialog_data();
    void realDialog();

private:
    TestHome m_home;
};

void tst_FolderSelection::chooseFrom_data()
{
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("boxBefore");
    QTest::addColumn<std::optional<QString>>("returned");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("boxAfter");

    const std::optional<QString> cancelled;
    QTest::newRow("save at a folder") << "cmdSetFromFolder" << ""
        << std::optional<QString>("/data/Pictures/Just open the folder you want to use.") << true << "/data/Pictures/";
    QTest::newRow("click into the box") << "tbFromFolder" << ""
        << std::optional<QString>("/data/Pictures/Just open the folder you want to use.") << true << "/data/Pictures/";
    QTest::newRow("picked file") << "cmdSetFromFolder" << "" << std::optional<QString>("/data/a.txt") << true
                                 << "/data/";
    QTest::newRow("root") << "cmdSetFromFolder" << ""
                          << std::optional<QString>("/Just open the folder you want to use.") << true << "/";
    QTest::newRow("folder returned with its slash") << "cmdSetFromFolder" << ""
        << std::optional<QString>("/data/Pictures/") << true << "/data/";
    QTest::newRow("cancel/trims the old text") << "cmdSetFromFolder" << " /old/ " << cancelled << false << "/old/";
    QTest::newRow("cancel/empty box") << "tbFromFolder" << "" << cancelled << false << "";
    QTest::newRow("cancel/tabs and line breaks are not blanks")
        << "cmdSetFromFolder" << " \t/old/\n " << cancelled << false << "\t/old/\n";
    QTest::newRow("no slash/failure") << "cmdSetFromFolder" << " /old/ " << std::optional<QString>("Pictures")
                                      << false << "/old/";
}

void tst_FolderSelection::chooseFrom()
{
    QFETCH(QString, via);
    QFETCH(QString, boxBefore);
    QFETCH(std::optional<QString>, returned);
    QFETCH(bool, chosen);
    QFETCH(QString, boxAfter);

    WindowFixture fixture;
    StubChooser chooser;
    chooser.answer = returned;
    auto window = fixture.makeWindow(chooser.fn());
    dismissWarning(*window);
    auto *from = child<QLineEdit>(*window, "tbFromFolder");
    auto *to = child<QLineEdit>(*window, "tbToFolder");
    from->setText(boxBefore);
    to->setText(QStringLiteral("/out/"));
    window->runHost().setStatus(QStringLiteral("Welcome To Quillet ver. 1.1 Final"));

    QTest::mouseClick(child<QWidget>(*window, via.toLatin1().constData()), Qt::LeftButton);

    QCOMPARE(chooser.requests.size(), 1);
    const FolderDialogRequest &request = chooser.requests.first();
    QCOMPARE(request.title, QStringLiteral("Please choose a folder to get your files from."));
    QCOMPARE(request.filter, QStringLiteral("All files|*.*"));
    QCOMPARE(request.suggestedName, QStringLiteral("Just open the folder you want to use."));

    QCOMPARE(from->text(), boxAfter);
    QCOMPARE(window->options().fromFolder, boxAfter);
    QCOMPARE(window->options().lastFromFolder, boxAfter);
    QCOMPARE(fixture.stored(QStringLiteral("LastFromFolder"), QString()), boxAfter);
    // Only a choice clears the status line and enables the run; a failed one changes neither.
    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(),
             chosen ? QString() : QStringLiteral("Welcome To Quillet ver. 1.1 Final"));
    QCOMPARE(child<QPushButton>(*window, "cmdRunQuillet")->isEnabled(), chosen);
}

void tst_FolderSelection::chooseTo()
{
    WindowFixture fixture;
    StubChooser chooser;
    chooser.answer = QStringLiteral("/data/Out/Just open the folder you want to use.");
    auto window = fixture.makeWindow(chooser.fn());
    dismissWarning(*window);
    window->runHost().setStatus(QStringLiteral("Beginning Process ..."));

    // With the From box empty the run stays disabled.
    QTest::mouseClick(child<QPushButton>(*window, "cmdSetToFolder"), Qt::LeftButton);
    QCOMPARE(chooser.requests.size(), 1);
    QCOMPARE(child<QLineEdit>(*window, "tbToFolder")->text(), QStringLiteral("/data/Out/"));
    QTest::mouseClick(child<QPushButton>(*window, "cmdSetToFolder"), Qt::LeftButton);
    QVERIFY(!child<QPushButton>(*window, "cmdRunQuillet")->isEnabled());

    child<QLineEdit>(*window, "tbFromFolder")->setText(QStringLiteral("/data/In/"));
    QTest::mouseClick(child<QPushButton>(*window, "cmdSetToFolder"), Qt::LeftButton);
    QVERIFY(child<QPushButton>(*window, "cmdRunQuillet")->isEnabled());

    QCOMPARE(chooser.requests.last().title, QStringLiteral("Please choose a folder to put the Renamed files in."));
    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(), QStringLiteral("Beginning Process ..."));
    QCOMPARE(fixture.stored(QStringLiteral("LastToFolder")), QStringLiteral("/data/Out/"));
}

void tst_FolderSelection::startFolder_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("expected");

    // <tmp> is a folder holding a file; <home> the test's home.
    QTest::newRow("remembered and existing") << "<tmp>/photos/" << "<tmp>/photos/";
    QTest::newRow("remembered but missing") << "<tmp>/gone/" << "<home>/Documents";
    QTest::newRow("nothing remembered") << "" << "<home>/Documents";
}

void tst_FolderSelection::startFolder()
{
    QFETCH(QString, remembered);
    QFETCH(QString, expected);

    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    QVERIFY(QDir(folders.path()).mkpath(QStringLiteral("photos")));
    QVERIFY(writeFile(folders.filePath(QStringLiteral("photos/a.jpg")), "a"));
    const auto expand = [&](QString text) {
        return text.replace(QLatin1String("<tmp>"), folders.path()).replace(QLatin1String("<home>"), m_home.home());
    };

    for (const char *side : {"From", "To"}) {
        WindowFixture fixture;
        StubChooser chooser;
        auto window = fixture.makeWindow(chooser.fn());
        dismissWarning(*window);
        // A typed text is remembered as typed, even when it names no folder.
        auto *box = child<QLineEdit>(*window, side == QByteArray("From") ? "tbFromFolder" : "tbToFolder");
        box->setText(expand(remembered));
        QTest::mouseClick(child<QWidget>(*window, side == QByteArray("From") ? "cmdSetFromFolder" : "cmdSetToFolder"),
                          Qt::LeftButton);
        QCOMPARE(chooser.requests.size(), 1);
        QCOMPARE(chooser.requests.first().startFolder, expand(expected));
    }
}

void tst_FolderSelection::clickIntoBoxOpensChooserKeyboardTypes()
{
    WindowFixture fixture;
    StubChooser chooser;
    auto window = fixture.makeWindow(chooser.fn());
    dismissWarning(*window);
    auto *to = child<QLineEdit>(*window, "tbToFolder");

    QTest::mouseClick(to, Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(chooser.requests.size(), 1);
    QCOMPARE(chooser.requests.first().title, QStringLiteral("Please choose a folder to put the Renamed files in."));
    QVERIFY(window->focusWidget() != to);

    to->setFocus(Qt::TabFocusReason);
    QCOMPARE(window->focusWidget(), to);
    const QStringList storedAfterEachKey = {"/", "/x", "/x/"};
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(to, QStringLiteral("/x/").at(i).toLatin1());
        QCOMPARE(fixture.stored(QStringLiteral("LastToFolder")), storedAfterEachKey.at(i));
    }
    QCOMPARE(window->options().toFolder, QStringLiteral("/x/"));
    QCOMPARE(chooser.requests.size(), 1);
    // Typing is not choosing: the run button is left as it was.
    QVERIFY(!child<QPushButton>(*window, "cmdRunQuillet")->isEnabled());
}

void tst_FolderSelection::typedHomeFolder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("chooserStart");

    // <home> is the test's home, which holds a file and Photos/ with a file.
    const QString documents = QStringLiteral("<home>/Documents");
    QTest::newRow("home/a folder in it") << "~/Photos/" << "<home>/Photos/" << "<home>/Photos/";
    // As any folder typed without its separator, which the chooser takes for a file.
    QTest::newRow("home/alone") << "~" << "<home>" << documents;
    QTest::newRow("home/with separator") << "~/" << "<home>/" << "<home>/";
    QTest::newRow("home/folder not there") << "~/gone/" << "<home>/gone/" << documents;
    // Only the current user's home: another user's is no folder a chooser of ours shows.
    QTest::newRow("as typed/another user's home") << "~guest/Photos/" << "~guest/Photos/" << documents;
    QTest::newRow("as typed/tilde inside") << "/data/~/Photos/" << "/data/~/Photos/" << documents;
    QTest::newRow("as typed/tilde in a name") << "~Photos" << "~Photos" << documents;
}

void tst_FolderSelection::typedHomeFolder()
{
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    QFETCH(QString, chooserStart);
    const QDir home(m_home.home());
    QVERIFY(home.mkpath(QStringLiteral("Photos")));
    QVERIFY(writeFile(home.filePath(QStringLiteral("Photos/a.jpg")), "a"));
    QVERIFY(writeFile(home.filePath(QStringLiteral("notes.txt")), "n"));
    folder.replace(QLatin1String("<home>"), m_home.home());
    chooserStart.replace(QLatin1String("<home>"), m_home.home());

    for (const char *side : {"From", "To"}) {
        const bool from = side == QByteArray("From");
        WindowFixture fixture;
        StubChooser chooser;
        auto window = fixture.makeWindow(chooser.fn());
        dismissWarning(*window);
        auto *box = child<QLineEdit>(*window, from ? "tbFromFolder" : "tbToFolder");
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, typed);

        // The box shows what was typed; the run, the chooser and the next start use the
        // folder it means.
        QCOMPARE(box->text(), typed);
        QCOMPARE(from ? window->options().fromFolder : window->options().toFolder, folder);
        QCOMPARE(from ? window->options().lastFromFolder : window->options().lastToFolder, folder);
        const QString setting = from ? QStringLiteral("LastFromFolder") : QStringLiteral("LastToFolder");
        QCOMPARE(fixture.stored(setting), folder);
        // The closing question answered "keep them".
        window->runHost().reported({RunEvent::Kind::SettingsKept, QString()});
        QCOMPARE(fixture.stored(setting), folder);

        QTest::mouseClick(child<QWidget>(*window, from ? "cmdSetFromFolder" : "cmdSetToFolder"), Qt::LeftButton);
        QCOMPARE(chooser.requests.size(), 1);
        QCOMPARE(chooser.requests.first().startFolder, chooserStart);
        // Cancelled: the typed text stays.
        QCOMPARE(box->text(), typed);
    }
}

void tst_FolderSelection::runButtonCountsOnlySpacesAsBlank_data()
{
    QTest::addColumn<QString>("toText");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("spaces only/blank") << "   " << false;
    QTest::newRow("empty/blank") << "" << false;
    QTest::newRow("a tab/text") << "\t" << true;
    QTest::newRow("a line break/text") << "\n" << true;
    QTest::newRow("folder in spaces/text") << "  /out/  " << true;
}

void tst_FolderSelection::runButtonCountsOnlySpacesAsBlank()
{
    QFETCH(QString, toText);
    QFETCH(bool, enabled);

    WindowFixture fixture;
    StubChooser chooser;
    chooser.answer = QStringLiteral("/data/In/Just open the folder you want to use.");
    auto window = fixture.makeWindow(chooser.fn());
    dismissWarning(*window);
    child<QLineEdit>(*window, "tbToFolder")->setText(toText);
    QTest::mouseClick(child<QPushButton>(*window, "cmdSetFromFolder"), Qt::LeftButton);
    QCOMPARE(child<QPushButton>(*window, "cmdRunQuillet")->isEnabled(), enabled);

    // A drop decides the same way.
    WindowFixture dropFixture;
    auto dropWindow = dropFixture.makeWindow();
    dismissWarning(*dropWindow);
    child<QLineEdit>(*dropWindow, "tbToFolder")->setText(toText);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/In"))});
    QVERIFY(sendDrop(child<QLineEdit>(*dropWindow, "tbFromFolder"), &data));
    QCOMPARE(child<QPushButton>(*dropWindow, "cmdRunQuillet")->isEnabled(), enabled);
}

void tst_FolderSelection::nameFilter()
{
    // "*.*" would hide names without a dot here; the dialog lists every file instead.
    QCOMPARE(nativedialogs::nameFilterOf(QStringLiteral("All files|*.*")), QStringLiteral("All files (*)"));
}

void tst_FolderSelection::realDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("boxAfter");

    QTest::newRow("save with the suggested name") << "" << "Save" << "<home>/Documents/";
    QTest::newRow("cancel") << "" << "Cancel" << "/before/";
    // One step, as with the suggested name: the dialog alone would open the folder and wait,
    // Save greyed, for a file name.
    QTest::newRow("typed subfolder and Enter") << "Trip 2003" << "" << "<home>/Documents/Trip 2003/";
    QTest::newRow("pasted path and Enter") << "<home>/Pictures" << "" << "<home>/Pictures/";
    QTest::newRow("pasted path and the dialog's Open") << "<home>/Pictures/" << "Open" << "<home>/Pictures/";
    QTest::newRow("typed file name/its folder") << "photo.jpg" << "Save" << "<home>/Documents/";
}

void tst_FolderSelection::realDialog()
{
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QString, boxAfter);
    QVERIFY(QDir(m_home.home()).mkpath(QStringLiteral("Documents/Trip 2003")));
    QVERIFY(QDir(m_home.home()).mkpath(QStringLiteral("Pictures")));
    boxAfter.replace(QLatin1String("<home>"), m_home.home());
    typed.replace(QLatin1String("<home>"), m_home.home());

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    child<QLineEdit>(*window, "tbFromFolder")->setText(QStringLiteral(" /before/ "));

    bool seen = false;
    answerNextModal<QFileDialog>([&](QFileDialog *dialog) {
        seen = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Please choose a folder to get your files from."));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Save"));
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("All files (*)")});
        QCOMPARE(dialog->directory().absolutePath(), QDir(m_home.home()).filePath(QStringLiteral("Documents")));
        QCOMPARE(dialog->selectedFiles(),
                 QStringList{QDir(m_home.home()).filePath(QStringLiteral("Documents/Just open the folder you want to use."))});
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        if (!typed.isEmpty()) {
            name->selectAll();
            QTest::keyClicks(name, typed);
        }
        const auto closedByIt = [dialog](const char *what) {
            if (!dialog->isVisible())
                return;
            dialog->reject();
            QFAIL(what);
        };
        if (button.isEmpty()) {
            QTest::keyClick(name, Qt::Key_Return);
            return closedByIt("Enter left the dialog open");
        }
        for (QPushButton *candidate : dialog->findChildren<QPushButton *>()) {
            if (candidate->text().remove(QLatin1Char('&')) == button && candidate->isVisible()) {
                QVERIFY(candidate->isEnabled());
                QTest::mouseClick(candidate, Qt::LeftButton);
                return closedByIt("the button left the dialog open");
            }
        }
        dialog->reject();
        QFAIL("no such button on the dialog");
    });
    QTest::mouseClick(child<QPushButton>(*window, "cmdSetFromFolder"), Qt::LeftButton);

    QVERIFY(seen);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(child<QLineEdit>(*window, "tbFromFolder")->text(), boxAfter);
}

QTEST_MAIN(tst_FolderSelection)
#include "tst_folderselection.moc"
