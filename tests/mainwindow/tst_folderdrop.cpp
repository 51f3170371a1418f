#include "folderselectiontest.h"

class tst_FolderDrop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void drop_data();
    void drop();
    void dropOfAFileTakesItsFolder_data();
    void dropOfAFileTakesItsFolder();
    void dropEnablesRunOnlyWithBothFolders();
    void toolTipFollowsText_data();
    void toolTipFollowsText();
    void folderNotOpenedIsToldInTheWindow();

private:
    TestHome m_home;
};

void tst_FolderDrop::drop_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("boxAfter");

    QTest::newRow("three items/first only")
        << QList<QUrl>{QUrl("file:///data/Music"), QUrl("file:///data/b.txt"), QUrl("file:///other/c")} << ""
        << true << "/data/Music/";
    QTest::newRow("a file/taken as it is") << QList<QUrl>{QUrl("file:///data/a.txt")} << "" << true
                                           << "/data/a.txt/";
    QTest::newRow("folder with its slash/one slash") << QList<QUrl>{QUrl("file:///data/Music/")} << "" << true
                                                     << "/data/Music/";
    QTest::newRow("root") << QList<QUrl>{QUrl("file:///")} << "" << true << "/";
    QTest::newRow("web link first/local path taken")
        << QList<QUrl>{QUrl("https://example.org/x"), QUrl("file:///data/Music")} << "" << true << "/data/Music/";
    QTest::newRow("text only/ignored") << QList<QUrl>{} << "/typed/text" << false << "/before/";
    QTest::newRow("web link only/ignored") << QList<QUrl>{QUrl("https://example.org/x")} << "" << false
                                           << "/before/";
}

void tst_FolderDrop::drop()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(QString, boxAfter);

    for (const char *name : {"tbFromFolder", "tbToFolder"}) {
        WindowFixture fixture;
        auto window = fixture.makeWindow();
        dismissWarning(*window);
        auto *box = child<QLineEdit>(*window, name);
        box->setText(QStringLiteral("/before/"));
        window->runHost().setStatus(QStringLiteral("Checking ..."));

        QMimeData data;
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!text.isEmpty())
            data.setText(text);
        QCOMPARE(sendDrop(box, &data), taken);

        QCOMPARE(box->text(), boxAfter);
        QCOMPARE(fixture.stored(QByteArray(name) == "tbFromFolder" ? QStringLiteral("LastFromFolder")
                                                                   : QStringLiteral("LastToFolder")),
                 boxAfter);
        QCOMPARE(child<QLabel>(*window, "lblStatus")->text(), QStringLiteral("Checking ..."));
    }
}

void tst_FolderDrop::dropOfAFileTakesItsFolder_data()
{
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("boxAfter");

    QTest::newRow("photo/its folder") << "Trip/Trip 01.jpg" << "Trip/";
    QTest::newRow("non-ASCII folder") << "Ferien Über/Bild 01.jpg" << "Ferien Über/";
    QTest::newRow("link to a photo elsewhere/the link's folder") << "Trip/elsewhere.jpg" << "Trip/";
    QTest::newRow("folder/itself") << "Trip" << "Trip/";
    QTest::newRow("link to a folder/the link") << "Trip/album" << "Trip/album/";
    QTest::newRow("dangling link/taken as it is") << "Trip/gone.jpg" << "Trip/gone.jpg/";
}

void tst_FolderDrop::dropOfAFileTakesItsFolder()
{
    QFETCH(QString, dropped);
    QFETCH(QString, boxAfter);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("Trip")) && dir.mkpath(QStringLiteral("Ferien Über")) &&
            dir.mkpath(QStringLiteral("Other")));
    for (const char *file : {"Trip/Trip 01.jpg", "Ferien Über/Bild 01.jpg", "Other/x.jpg"}) {
        QFile photo(dir.filePath(QString::fromUtf8(file)));
        QVERIFY(photo.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("Other/x.jpg")), dir.filePath(QStringLiteral("Trip/elsewhere.jpg"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("Other")), dir.filePath(QStringLiteral("Trip/album"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("Other/none.jpg")), dir.filePath(QStringLiteral("Trip/gone.jpg"))));

    for (const char *name : {"tbFromFolder", "tbToFolder"}) {
        WindowFixture fixture;
        auto window = fixture.makeWindow();
        dismissWarning(*window);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dir.filePath(dropped))});
        QVERIFY(sendDrop(child<QLineEdit>(*window, name), &data));
        QCOMPARE(child<QLineEdit>(*window, name)->text(), dir.filePath(boxAfter));
    }

    // A folder the program is started with opens as the same drop does.
    for (const auto side : {MainWindow::Side::From, MainWindow::Side::To}) {
        WindowFixture fixture;
        auto window = fixture.makeWindow();
        dismissWarning(*window);
        QVERIFY(window->openFolder(side, dir.filePath(dropped)));
        const char *name = side == MainWindow::Side::From ? "tbFromFolder" : "tbToFolder";
        QCOMPARE(child<QLineEdit>(*window, name)->text(), dir.filePath(boxAfter));
    }
}

void tst_FolderDrop::dropEnablesRunOnlyWithBothFolders()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    auto *run = child<QPushButton>(*window, "cmdRunQuillet");
    QMimeData music;
    music.setUrls({QUrl("file:///data/Music")});

    QVERIFY(sendDrop(child<QLineEdit>(*window, "tbToFolder"), &music));
    QVERIFY(!run->isEnabled());
    QVERIFY(sendDrop(child<QLineEdit>(*window, "tbFromFolder"), &music));
    QVERIFY(run->isEnabled());
    QCOMPARE(window->options().fromFolder, QStringLiteral("/data/Music/"));
    QCOMPARE(window->options().toFolder, QStringLiteral("/data/Music/"));
}

void tst_FolderDrop::toolTipFollowsText_data()
{
    QTest::addColumn<QString>("fromText");
    QTest::addColumn<QString>("toText");
    QTest::addColumn<QString>("fromTip");
    QTest::addColumn<QString>("toTip");

    QTest::newRow("both empty") << "" << "" << ChooseText << ChooseText;
    QTest::newRow("from set, to empty") << "/data/" << "" << DifferentText << ChooseText;
    QTest::newRow("a blank counts as text") << " " << "/data/" << DifferentText << DifferentText;
    // Wider than the box: the tooltip shows the whole path after its hint.
    const QString deep = QStringLiteral("/home/user/Pictures/") + QStringLiteral("Holidays in the mountains/").repeated(5);
    QTest::newRow("a path wider than its box") << deep << "/data/" << DifferentText + "\n\n" + deep << DifferentText;
    QTest::newRow("a path that just fits") << QStringLiteral("/home/user/Pictures/Holidays in the mountains/")
                                           << "" << DifferentText << ChooseText;
}

void tst_FolderDrop::toolTipFollowsText()
{
    QFETCH(QString, fromText);
    QFETCH(QString, toText);
    QFETCH(QString, fromTip);
    QFETCH(QString, toTip);

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    auto *from = child<QLineEdit>(*window, "tbFromFolder");
    auto *to = child<QLineEdit>(*window, "tbToFolder");
    QCOMPARE(from->toolTip(), QStringLiteral("The From Folder"));
    QCOMPARE(to->toolTip(), QStringLiteral("The To Folder"));
    from->setText(fromText);
    to->setText(toText);

    QTest::mouseMove(from, QPoint(30, 10));
    QTest::mouseMove(to, QPoint(30, 10));
    QCOMPARE(from->toolTip(), fromTip);
    QCOMPARE(to->toolTip(), toTip);

    // The hint follows a later change at the next move.
    to->setText(toText.isEmpty() ? QStringLiteral("/x/") : QString());
    QTest::mouseMove(to, QPoint(40, 12));
    QCOMPARE(to->toolTip(), toText.isEmpty() ? DifferentText : ChooseText);
}

// A folder the program was handed but cannot open: a box over the window says which and
// why, once the window is there; the From box stays as it was.
void tst_FolderDrop::folderNotOpenedIsToldInTheWindow()
{
    WindowFixture fixture;
    QList<MessageBoxRequest> asked;
    auto window = fixture.makeWindow({}, [&asked](const MessageBoxRequest &request) {
        asked << request;
        return MessageButton::Ok;
    });
    window->tellFolderNotOpened(QStringLiteral("sftp://example.org/Photos"),
                                QStringLiteral("only folders on this computer's own disks can be renamed"));
    QVERIFY(asked.isEmpty());
    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, QStringLiteral("Quillet"));
    QCOMPARE(asked.first().buttons, MessageButtons::Ok);
    QCOMPARE(asked.first().text, QStringLiteral("The folder sftp://example.org/Photos cannot be opened: only folders "
                                                "on this computer's own disks can be renamed."));
    QCOMPARE(child<QLineEdit>(*window, "tbFromFolder")->text(), QString());
    window->close();
}

QTEST_MAIN(tst_FolderDrop)
#include "tst_folderdrop.moc"
