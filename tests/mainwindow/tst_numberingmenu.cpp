#include "windowfixture.h"

#include "support/runfolders.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QWindow>

#include <optional>

Q_DECLARE_METATYPE(NumberingOrder)

namespace {

// Clicks a menu entry as a user's pointer does, through the window system: Qt's menus take
// a click only once the pointer has travelled onto the entry.
void clickEntry(QMenu *menu, QAction *entry)
{
    QVERIFY(menu->isVisible() && menu->windowHandle());
    QVERIFY(menu->actions().contains(entry));
    const QPoint at = menu->actionGeometry(entry).center();
    QTest::mouseMove(menu->windowHandle(), at);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, at);
}

// Right-clicks the window's bare surface, then clicks the entry named entryName, in the
// submenu named submenuName when one is given.
void chooseInTheMenu(MainWindow &window, const QString &submenuName, const QString &entryName)
{
    const QPoint at(5, 60);
    QTest::mouseMove(window.windowHandle(), at);
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, at);
    auto *menu = window.findChild<QMenu *>(QStringLiteral("surfaceMenu"));
    QVERIFY(menu && menu->isVisible());
    QMenu *holder = menu;
    if (!submenuName.isEmpty()) {
        holder = window.findChild<QMenu *>(submenuName);
        QVERIFY(holder);
        clickEntry(menu, holder->menuAction());
        QTRY_VERIFY(holder->isVisible());
    }
    auto *entry = window.findChild<QAction *>(entryName);
    QVERIFY(entry);
    clickEntry(holder, entry);
    QTRY_VERIFY(!menu->isVisible());
}

} // namespace

class tst_NumberingMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void choiceReachesTheRunAndTheNextStart_data();
    void choiceReachesTheRunAndTheNextStart();
    void startNumberAskedInADialog_data();
    void startNumberAskedInADialog();
    void storedValuesTheMenuDoesNotKnowAreDefaults();
    void resetPutsTheChoicesBack();
    void windowRunFollowsTheMenu();

private:
    TestHome m_home;
};

void tst_NumberingMenu::choiceReachesTheRunAndTheNextStart_data()
{
    QTest::addColumn<QString>("submenu");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<NumberingOrder>("order");
    QTest::addColumn<bool>("afterHighest");
    QTest::addColumn<bool>("pairs");
    QTest::addColumn<QString>("settingName");
    QTest::addColumn<QString>("stored");

    QTest::newRow("order/natural") << "numberingOrderMenu" << "orderNatural" << NumberingOrder::Natural << false
                                   << false << "NumberingOrder" << "Natural";
    QTest::newRow("order/modified") << "numberingOrderMenu" << "orderModified" << NumberingOrder::Modified << false
                                    << false << "NumberingOrder" << "Modified";
    QTest::newRow("order/taken") << "numberingOrderMenu" << "orderTaken" << NumberingOrder::Taken << false << false
                                 << "NumberingOrder" << "Taken";
    QTest::newRow("start/after the highest") << "startNumberMenu" << "startAfterHighest" << NumberingOrder::Name
                                             << true << false << "StartNumber" << "Next";
    QTest::newRow("pairs") << "" << "keepPairs" << NumberingOrder::Name << false << true << "KeepPairs" << "True";
}

void tst_NumberingMenu::choiceReachesTheRunAndTheNextStart()
{
    QFETCH(QString, submenu);
    QFETCH(QString, entry);
    QFETCH(NumberingOrder, order);
    QFETCH(bool, afterHighest);
    QFETCH(bool, pairs);
    QFETCH(QString, settingName);
    QFETCH(QString, stored);

    WindowFixture fixture;
    {
        auto window = fixture.makeWindow();
        dismissWarning(*window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->options().order, NumberingOrder::Name);
        QVERIFY(!window->options().keepPairs);
        QVERIFY(child<QAction>(*window, "orderByName")->isChecked());
        QVERIFY(child<QAction>(*window, "startAtOne")->isChecked());

        chooseInTheMenu(*window, submenu, entry);
        QCOMPARE(window->options().order, order);
        QCOMPARE(window->options().startAfterHighest, afterHighest);
        QCOMPARE(window->options().keepPairs, pairs);
        QVERIFY(child<QAction>(*window, entry.toLatin1().constData())->isChecked());
        QCOMPARE(fixture.stored(settingName), stored);
    }
    // The next start shows the choice and runs by it.
    auto again = fixture.makeWindow();
    QCOMPARE(again->options().order, order);
    QCOMPARE(again->options().startAfterHighest, afterHighest);
    QCOMPARE(again->options().keepPairs, pairs);
    QVERIFY(child<QAction>(*again, entry.toLatin1().constData())->isChecked());
}

void tst_NumberingMenu::startNumberAskedInADialog_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("checked");

    QTest::newRow("typed and confirmed") << true << 42 << "42" << "startAtNumber";
    QTest::newRow("cancelled: as it was") << false << 1 << "<none>" << "startAtOne";
}

void tst_NumberingMenu::startNumberAskedInADialog()
{
    QFETCH(bool, accept);
    QFETCH(int, start);
    QFETCH(QString, stored);
    QFETCH(QString, checked);

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    bool asked = false;
    answerNextModal<QInputDialog>([&](QInputDialog *dialog) {
        asked = true;
        auto *box = dialog->findChild<QSpinBox *>();
        QVERIFY(box);
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("42"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QTest::mouseClick(buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    chooseInTheMenu(*window, QStringLiteral("startNumberMenu"), QStringLiteral("startAtNumber"));
    QTRY_VERIFY(asked);
    QCOMPARE(window->options().startNumber, start);
    QVERIFY(!window->options().startAfterHighest);
    QCOMPARE(fixture.stored(QStringLiteral("StartNumber")), stored);
    QVERIFY(child<QAction>(*window, checked.toLatin1().constData())->isChecked());
    if (accept)
        QCOMPARE(child<QAction>(*window, "startAtNumber")->text(), QStringLiteral("A &Number (42)..."));
}

void tst_NumberingMenu::storedValuesTheMenuDoesNotKnowAreDefaults()
{
    WindowFixture fixture;
    fixture.storeSetting(QStringLiteral("NumberingOrder"), QStringLiteral("taken"));
    fixture.storeSetting(QStringLiteral("StartNumber"), QStringLiteral("-3"));
    fixture.storeSetting(QStringLiteral("KeepPairs"), QStringLiteral("yes"));
    auto window = fixture.makeWindow();
    QCOMPARE(window->options().order, NumberingOrder::Name);
    QCOMPARE(window->options().startNumber, 1);
    QVERIFY(!window->options().startAfterHighest);
    QVERIFY(!window->options().keepPairs);
    QVERIFY(child<QAction>(*window, "orderByName")->isChecked());
    QVERIFY(child<QAction>(*window, "startAtOne")->isChecked());
    QVERIFY(!child<QAction>(*window, "keepPairs")->isChecked());
}

void tst_NumberingMenu::resetPutsTheChoicesBack()
{
    WindowFixture fixture;
    fixture.storeSetting(QStringLiteral("NumberingOrder"), QStringLiteral("Taken"));
    fixture.storeSetting(QStringLiteral("StartNumber"), QStringLiteral("Next"));
    fixture.storeSetting(QStringLiteral("KeepPairs"), QStringLiteral("True"));
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    QCOMPARE(window->options().order, NumberingOrder::Taken);
    QVERIFY(window->options().startAfterHighest);
    QVERIFY(window->options().keepPairs);

    QTest::mouseClick(child<QPushButton>(*window, "cmdReset"), Qt::LeftButton);
    QCOMPARE(window->options().order, NumberingOrder::Name);
    QVERIFY(!window->options().startAfterHighest);
    QCOMPARE(window->options().startNumber, 1);
    QVERIFY(!window->options().keepPairs);
    QVERIFY(child<QAction>(*window, "orderByName")->isChecked());
    QVERIFY(child<QAction>(*window, "startAtOne")->isChecked());
    QVERIFY(!child<QAction>(*window, "keepPairs")->isChecked());
    QCOMPARE(fixture.stored(QStringLiteral("NumberingOrder")), QStringLiteral("Name"));
    QCOMPARE(fixture.stored(QStringLiteral("StartNumber")), QStringLiteral("1"));
    QCOMPARE(fixture.stored(QStringLiteral("KeepPairs")), QStringLiteral("False"));
}

// A run from the window after choices in its menu: the review names them, the details show
// the order, the copies follow it.
void tst_NumberingMenu::windowRunFollowsTheMenu()
{
    const RunFolders folders;
    QVERIFY(folders.root.isValid());
    for (const char *name : {"IMG_10.jpg", "IMG_2.jpg", "IMG_2.xmp"})
        QVERIFY(writeFile(folders.from + QString::fromLatin1(name), name));

    WindowFixture fixture;
    std::optional<QString> dialogAnswer;
    QList<MessageBoxRequest> asked;
    auto window = fixture.makeWindow([&](const FolderDialogRequest &) { return dialogAnswer; },
                                     [&](const MessageBoxRequest &request) {
                                         asked << request;
                                         return request.buttons == MessageButtons::OkCancel ? MessageButton::Ok
                                                                                            : MessageButton::No;
                                     });
    dismissWarning(*window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    dialogAnswer = folders.from + QStringLiteral("Just open the folder you want to use.");
    QTest::mouseClick(child<QPushButton>(*window, "cmdSetFromFolder"), Qt::LeftButton);
    dialogAnswer = folders.to + QStringLiteral("Just open the folder you want to use.");
    QTest::mouseClick(child<QPushButton>(*window, "cmdSetToFolder"), Qt::LeftButton);

    chooseInTheMenu(*window, QStringLiteral("numberingOrderMenu"), QStringLiteral("orderNatural"));
    chooseInTheMenu(*window, QString(), QStringLiteral("keepPairs"));
    QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);

    QCOMPARE(asked.size(), 2);
    const QStringList review = asked.first().text.split(QStringLiteral("\r\n"));
    QCOMPARE(review.mid(17),
             QStringList({"The files will be numbered by name, numbers in names by their value (2 before 10).",
                          "Files that share a base name (IMG_0001.CR2, IMG_0001.JPG) will share one number."}));
    QCOMPARE(asked.first().detailedText,
             QString::fromUtf8("Numbered by name, numbers in names by their value (2 before 10), one number for the "
                               "files of one base name:\n"
                               "IMG_2.jpg → 01.jpg\nIMG_2.xmp → 01.xmp\nIMG_10.jpg → 02.jpg"));
    QCOMPARE(folderContents(folders.to),
             QStringList({"01.jpg=IMG_2.jpg", "01.xmp=IMG_2.xmp", "02.jpg=IMG_10.jpg"}));
}

QTEST_MAIN(tst_NumberingMenu)
#include "tst_numberingmenu.moc"
