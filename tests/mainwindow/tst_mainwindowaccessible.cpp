#include "mainwindowtest.h"

class tst_MainWindowAccessible : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void accessibleNames_data();
    void accessibleNames();
    void accessibleTree();
    void warningHeardAsADialog();
    void statusLineAnnounced();
    void folderBoxesDescribedApartAfterHover();

private:
    TestHome m_home;
};

void tst_MainWindowAccessible::accessibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<int>("role");

    QTest::newRow("window") << "frmRenamingUtility" << "Quillet" << int(QAccessible::Window);
    QTest::newRow("tbFromFolder") << "tbFromFolder" << "From folder" << int(QAccessible::EditableText);
    QTest::newRow("tbToFolder") << "tbToFolder" << "To folder" << int(QAccessible::EditableText);
    QTest::newRow("tbFilterOn") << "tbFilterOn" << "File types to rename" << int(QAccessible::EditableText);
    QTest::newRow("tbExtension") << "tbExtension" << "Replacement extension" << int(QAccessible::EditableText);
    QTest::newRow("tbFilePrefix") << "tbFilePrefix" << "File prefix" << int(QAccessible::EditableText);
    QTest::newRow("imgLogo") << "imgLogo" << "Help" << int(QAccessible::Button);
    QTest::newRow("help window") << "frmHelpThem" << "Help File" << int(QAccessible::Window);
}

void tst_MainWindowAccessible::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    QFETCH(int, role);
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    QTest::mouseClick(child<QWidget>(*window, "imgLogo"), Qt::LeftButton);

    QObject *object = name == QLatin1String("frmRenamingUtility") ? static_cast<QObject *>(window.get())
                    : name == QLatin1String("frmHelpThem")        ? static_cast<QObject *>(window->helpWindow())
                                                                  : child<QWidget>(*window, name.toLatin1().constData());
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
    QCOMPARE(int(accessible->role()), role);
    window->close();
}

namespace {
QStringList reportedChildren(QWidget *window)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(window);
    QStringList names;
    for (int i = 0; i < accessible->childCount(); ++i)
        names << accessible->child(i)->object()->objectName();
    return names;
}
} // namespace

void tst_MainWindowAccessible::accessibleTree()
{
    WindowFixture fixture;
    auto window = activeWindow(fixture);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(window.get());
    QVERIFY(accessible);

    // While the panel covers the window, it is all there is, and it says what it is.
    QCOMPARE(reportedChildren(window.get()), QStringList{"fraWarning"});
    QAccessibleInterface *panel = accessible->child(0);
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Warning"));
    QStringList onPanel;
    for (int i = 0; i < panel->childCount(); ++i)
        onPanel << panel->child(i)->object()->objectName();
    for (const char *name : {"tbWarning", "chbWarning", "cmdWarning"})
        QVERIFY2(onPanel.contains(QLatin1String(name)), qPrintable(onPanel.join(u' ')));
    auto *run = child<QWidget>(*window, "cmdRunQuillet");
    QAccessibleInterface *runAccessible = QAccessible::queryAccessibleInterface(run);
    QCOMPARE(accessible->indexOfChild(runAccessible), -1);
    const QPoint overRun = run->mapToGlobal(run->rect().center());
    QCOMPARE(accessible->childAt(overRun.x(), overRun.y()), panel);

    dismissWarning(*window);
    const QStringList reported = reportedChildren(window.get());
    for (const char *name : {"cmdSetFromFolder", "tbFromFolder", "cmdRunQuillet", "chbPreventOverwrite", "lblStatus",
                             "cmdReset", "imgLogo"})
        QVERIFY2(reported.contains(QLatin1String(name)), qPrintable(reported.join(u' ')));
    // Decoration and the focus ring are drawings, not controls.
    for (const QString &name : reported)
        QVERIFY2(!name.startsWith(QLatin1String("Shape1")) && name != QLatin1String("focusRing"), qPrintable(name));
    QVERIFY(accessible->indexOfChild(runAccessible) >= 0);
    QCOMPARE(accessible->childAt(overRun.x(), overRun.y()), runAccessible);
    window->close();
}

// When the keyboard enters the warning, a screen reader hears a dialog and its whole text,
// before the button it lands on.
void tst_MainWindowAccessible::warningHeardAsADialog()
{
    WindowFixture fixture;
    auto window = activeWindow(fixture);
    QCOMPARE(focusName(*window), QStringLiteral("cmdWarning"));
    QAccessibleInterface *okay = QAccessible::queryAccessibleInterface(window->focusWidget());
    QVERIFY(okay);
    QAccessibleInterface *panel = okay->parent();
    QVERIFY(panel);
    QCOMPARE(panel->object()->objectName(), QStringLiteral("fraWarning"));
    QCOMPARE(panel->role(), QAccessible::Dialog);
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Warning"));
    const QString whole = child<QPlainTextEdit>(*window, "tbWarning")->toPlainText().simplified();
    QVERIFY(whole.endsWith(QLatin1String("Microsoft Word.")));
    QCOMPARE(panel->text(QAccessible::Description), whole);
    // The "!" is a picture of what the role says; the answers are there.
    QStringList onPanel;
    for (int i = 0; i < panel->childCount(); ++i)
        onPanel << panel->child(i)->object()->objectName();
    onPanel.sort();
    QCOMPARE(onPanel, (QStringList{"chbWarning", "cmdWarning", "tbWarning"}));
    QCOMPARE(panel->child(panel->indexOfChild(okay)), okay);
    window->close();
}

namespace {
// What a screen reader was told of the status line.
QStringList statusEvents;

void recordStatusEvent(QAccessibleEvent &event)
{
    if (!event.object() || event.object()->objectName() != QLatin1String("lblStatus"))
        return;
    if (event.type() == QAccessible::NameChanged)
        statusEvents << QStringLiteral("name: ") + event.accessibleInterface()->text(QAccessible::Name);
    else if (event.type() == QAccessible::TextUpdated)
        statusEvents << QStringLiteral("text: ") + static_cast<QAccessibleTextUpdateEvent &>(event).textInserted();
}
} // namespace

void tst_MainWindowAccessible::statusLineAnnounced()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    statusEvents.clear();
    window->listenAsScreenReader(recordStatusEvent);

    window->runHost().setStatus(QStringLiteral("Successful Rename Completed"));
    window->runHost().setStatus(statustext::errorEnding());
    tick(window->graceNoteTimer());
    tick(window->graceNoteTimer());

    QCOMPARE(statusEvents,
             (QStringList{"name: Successful Rename Completed", "text: Successful Rename Completed",
                          "name: Possible Error. Please check your results and run again if neccessary.",
                          "text: Possible Error. Please check your results and run again if neccessary.",
                          "name: " + Welcome, "text: " + Welcome, "name: ", "text: "}));
    window->close();
}

void tst_MainWindowAccessible::folderBoxesDescribedApartAfterHover()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    dismissWarning(*window);
    auto *from = child<QLineEdit>(*window, "tbFromFolder");
    auto *to = child<QLineEdit>(*window, "tbToFolder");
    QTest::mouseMove(from);
    QTest::mouseMove(to);
    QCOMPARE(from->toolTip(), to->toolTip());

    const QString fromDescription = QAccessible::queryAccessibleInterface(from)->text(QAccessible::Description);
    const QString toDescription = QAccessible::queryAccessibleInterface(to)->text(QAccessible::Description);
    QVERIFY(!fromDescription.isEmpty());
    QVERIFY(fromDescription != toDescription);

    // The prefix label names its box.
    QCOMPARE(child<QLabel>(*window, "Label1_1")->buddy(), child<QWidget>(*window, "tbFilePrefix"));
    const auto labels = QAccessible::queryAccessibleInterface(child<QWidget>(*window, "tbFilePrefix"))
                            ->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->text(QAccessible::Name), QStringLiteral("File Prefix To Use :"));
}

QTEST_MAIN(tst_MainWindowAccessible)
#include "tst_mainwindowaccessible.moc"
