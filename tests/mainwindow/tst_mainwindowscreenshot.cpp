#include "windowfixture.h"

#include "support/picturecheck.h"
#include "support/testpalettes.h"

#include "help/helpwindow.h"
#include "mainwindow/fittedcontrols.h"
#include "mainwindow/nativedialogs.h"
#include "mainwindow/windowundo.h"
#include "run/runjournal.h"
#include "run/undolastrun.h"
#include "startup/windowlook.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTextEdit>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Every caption of the window as the picture shows it: whole in its box, and readable on
// its background.
void checkCaptions(QWidget &window, const QImage &picture)
{
    int captions = 0;
    for (QWidget *control : window.findChildren<QWidget *>()) {
        if (!control->isVisibleTo(&window))
            continue;
        const auto *button = qobject_cast<QAbstractButton *>(control);
        const auto *label = qobject_cast<QLabel *>(control);
        const QString caption = button ? button->text() : label ? label->text() : QString();
        if (caption.trimmed().isEmpty())
            continue;
        // Covered (by the warning): not in the picture.
        const QWidget *top = window.childAt(control->mapTo(&window, control->rect().center()));
        if (top != control && !control->isAncestorOf(top))
            continue;
        ++captions;
        const QByteArray name = control->objectName().toUtf8();
        QVERIFY2(captionShortfall(control) <= 0, name.constData());
        const QRect area = pictureArea(window, control, picture);
        // A disabled control's greyed caption tells that it is disabled.
        if (control->isEnabled())
            QVERIFY2(captionContrast(picture, area) >= windowlook::LargeTextContrast, name.constData());
    }
    QVERIFY(captions > 0);
}

} // namespace

// The window as it looks after start, in a light and a dark theme: every caption whole and
// readable, and the pictures written for people to look at.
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
        // A dark theme whose tooltip colours, on which the options stand, stay light.
        QTest::newRow("gtk-dark") << testpalettes::gtkDark() << "gtk-dark";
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
        const QPixmap warningShot = window->grab();
        checkCaptions(*window, warningShot.toImage());
        QVERIFY(warningShot.save(withWarning));

        dismissWarning(*window);
        // With folders in the boxes, so that their text shows.
        child<QLineEdit>(*window, "tbFromFolder")->setText(QStringLiteral("/home/user/Pictures/Trip 2003/"));
        child<QLineEdit>(*window, "tbToFolder")->setText(QStringLiteral("/home/user/Pictures/Renamed/"));
        const QString path = QStringLiteral(QUILLET_SCREENSHOT_DIR "/mainwindow-%1.png").arg(theme);
        const QPixmap shot = window->grab();
        QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(635, 163));
        checkCaptions(*window, shot.toImage());
        QVERIFY(shot.save(path));
        qInfo("main window after start: %s (with the warning: %s)", qPrintable(path), qPrintable(withWarning));
    }

    // Where the keyboard is: at start on "Okay", after the warning on "From", on an option,
    // and on a question of the help window.
    void focusRings_data() { afterStart_data(); }

    void focusRings()
    {
        QFETCH(QPalette, palette);
        QFETCH(QString, theme);
        testpalettes::ScopedPalette applied(palette);

        WindowFixture fixture;
        auto window = fixture.makeWindow();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const auto save = [&theme](QWidget *shown, const QString &what) {
            const QString path = QStringLiteral(QUILLET_SCREENSHOT_DIR "/focus-%1-%2.png").arg(what, theme);
            QVERIFY(shown->grab().save(path));
            qInfo("%s", qPrintable(path));
        };
        save(window.get(), QStringLiteral("okay"));
        QTest::keyClick(child<QWidget>(*window, "cmdWarning"), Qt::Key_Return);
        child<QLineEdit>(*window, "tbFromFolder")->setText(QStringLiteral("/home/user/Pictures/Trip 2003/"));
        save(window.get(), QStringLiteral("from"));
        child<QWidget>(*window, "chbPreventOverwrite")->setFocus(Qt::TabFocusReason);
        save(window.get(), QStringLiteral("option"));
        // Tab into the extension options lands on the selected one.
        child<QWidget>(*window, "chbDeleteAfterSuccess")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(child<QWidget>(*window, "chbDeleteAfterSuccess"), Qt::Key_Tab);
        QCOMPARE(window->focusWidget()->objectName(), QStringLiteral("optFileExtensions0"));
        save(window.get(), QStringLiteral("selected-option"));

        // The Menu key on a button: the window's menu, its command selected.
        auto *reset = child<QWidget>(*window, "cmdReset");
        reset->setFocus(Qt::TabFocusReason);
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, reset->rect().center(),
                                  reset->mapToGlobal(reset->rect().center()));
        QApplication::sendEvent(reset, &menuKey);
        auto *menu = window->findChild<QMenu *>(QStringLiteral("surfaceMenu"));
        QVERIFY(menu && menu->isVisible() && menu->activeAction());
        save(menu, QStringLiteral("menu-key"));
        menu->hide();

        HelpWindow help([](const QString &) {});
        help.setAttribute(Qt::WA_DeleteOnClose, false);
        help.show();
        help.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&help));
        help.findChild<QWidget *>(QStringLiteral("lblIntroduction1"))->setFocus(Qt::TabFocusReason);
        save(&help, QStringLiteral("help-question"));
    }

    // The window's undo asking first, folded and with its steps shown.
    void undoBox_data() { afterStart_data(); }

    void undoBox()
    {
        QFETCH(QPalette, palette);
        QFETCH(QString, theme);
        testpalettes::ScopedPalette applied(palette);

        QTemporaryDir work;
        QVERIFY(work.isValid());
        for (const char *name : {"Trip to the coast.jpg", "Harbour at dusk.jpg", "Lighthouse.jpg"})
            QVERIFY(writeFile(work.filePath(QString::fromUtf8(name)), "picture"));
        const QString folder = work.path() + "/";
        WindowFixture fixture;
        fixture.storeSetting(QStringLiteral("LastFromFolder"), folder);
        fixture.storeSetting(QStringLiteral("LastToFolder"), folder);
        RunJournal journal(work.filePath(QStringLiteral("state")));
        QList<MessageButton> answers{MessageButton::Ok, MessageButton::No};
        auto window = fixture.makeWindow({}, [&answers](const MessageBoxRequest &) { return answers.takeFirst(); },
                                         &journal);
        dismissWarning(*window);
        QTest::mouseClick(child<QCheckBox>(*window, "chbDeleteAfterSuccess"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(*window, "cmdRunQuillet"), Qt::LeftButton);
        QVERIFY(answers.isEmpty());

        bool shown = false;
        answerNextMessageBox([&](QMessageBox *box) {
            shown = true;
            const QString folded = QStringLiteral(QUILLET_SCREENSHOT_DIR "/undo-question-%1.png").arg(theme);
            QVERIFY(box->grab().save(folded));
            for (QAbstractButton *button : box->buttons()) {
                if (box->buttonRole(button) == QMessageBox::ActionRole)
                    QTest::mouseClick(button, Qt::LeftButton);
            }
            const QString details = QStringLiteral(QUILLET_SCREENSHOT_DIR "/undo-question-details-%1.png").arg(theme);
            QVERIFY(box->grab().save(details));
            // The steps take the keyboard, with its ring.
            box->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(box));
            box->findChild<QTextEdit *>()->setFocus(Qt::TabFocusReason);
            const QString keyboard =
                QStringLiteral(QUILLET_SCREENSHOT_DIR "/undo-question-details-focused-%1.png").arg(theme);
            QVERIFY(box->grab().save(keyboard));
            qInfo("%s %s", qPrintable(folded), qPrintable(details));
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        });
        windowundo::undoLastRun(journal.filePath(), homeTrashFolder(), *fixture.fileSystem,
                                [&window](const MessageBoxRequest &request) {
                                    return nativedialogs::showMessageBox(window.get(), request);
                                });
        QVERIFY(shown);
    }

private:
    TestHome m_home;
};

QTEST_MAIN(tst_MainWindowScreenshot)
#include "tst_mainwindowscreenshot.moc"
