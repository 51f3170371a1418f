#include "mainwindowtest.h"

class tst_MainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateFromUser(m_home); }

    void firstStart();
    void controls_data();
    void controls();
    void warningText();
    void warningTextIsReadOnly();
    void wholeWarningWithoutScrolling();
    void captionsFitDesignedBoxes_data();
    void captionsFitDesignedBoxes();
    void textBoxesTakeLongTexts_data();
    void textBoxesTakeLongTexts();
    void rightToLeftKeepsTheDesign_data();
    void rightToLeftKeepsTheDesign();

private:
    TestHome m_home;
};

void tst_MainWindow::firstStart()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();

    QCOMPARE(window->windowTitle(), QStringLiteral("Quillet"));
    QCOMPARE(window->size(), QSize(635, 163));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(child<QFrame>(*window, "fraWarning")->isVisible());
    QVERIFY(child<QPushButton>(*window, "cmdWarning")->isEnabled());
    QVERIFY(child<QCheckBox>(*window, "chbWarning")->isEnabled());
    QVERIFY(!child<QCheckBox>(*window, "chbWarning")->isChecked());

    QCOMPARE(child<QLineEdit>(*window, "tbFromFolder")->text(), QString());
    QCOMPARE(child<QLineEdit>(*window, "tbToFolder")->text(), QString());
    QVERIFY(!child<QPushButton>(*window, "cmdRunQuillet")->isEnabled());
    QVERIFY(child<QRadioButton>(*window, "optFileExtensions0")->isChecked());
    QVERIFY(!child<QLineEdit>(*window, "tbExtension")->isEnabled());
    QVERIFY(!child<QLineEdit>(*window, "tbFilterOn")->isEnabled());
    QVERIFY(!child<QCheckBox>(*window, "chbFilterOn")->isChecked());
    QVERIFY(child<QCheckBox>(*window, "chbLimitZeros")->isChecked());
    QVERIFY(child<QCheckBox>(*window, "chbPreventOverwrite")->isChecked());
    QVERIFY(!child<QCheckBox>(*window, "chbDeleteAfterSuccess")->isChecked());
    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(), Welcome);

    const RenameOptions &options = window->options();
    QCOMPARE(options.extensionDescription, Maintain);
    QCOMPARE(options.extensionMode, ExtensionMode::Maintain);
    QVERIFY(options.limitZeros);
    QVERIFY(options.preventOverwrite);
    QVERIFY(!options.deleteAfterSuccess);
    QVERIFY(!options.filterOn);
    QVERIFY(window->showsWarningAtStart());
    QCOMPARE(window->runState().digitClass, quint8(3));
    QVERIFY(!window->runState().sameFolder);

    // The design texts of the boxes were replaced, which stored the empty folders.
    QCOMPARE(fixture.stored(QStringLiteral("LastFromFolder")), QStringLiteral("<none>"));
    QCOMPARE(fixture.stored(QStringLiteral("LastToFolder")), QStringLiteral("<none>"));

    QVERIFY(window->graceNoteTimer()->isActive());
    QCOMPARE(window->graceNoteTimer()->interval(), 8000);
    tick(window->graceNoteTimer());
    QCOMPARE(child<QLabel>(*window, "lblStatus")->text(), QString());
}

void tst_MainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("cmdSetFromFolder") << "cmdSetFromFolder" << QRect(0, 2, 73, 25) << "From"
        << "Click here to choose the folder containing the files you would like to copy and rename";
    QTest::newRow("tbFromFolder") << "tbFromFolder" << QRect(72, 2, 561, 25) << "" << "The From Folder";
    QTest::newRow("cmdSetToFolder") << "cmdSetToFolder" << QRect(0, 32, 73, 25) << "To"
        << "Click here to choose the folder you would like to put the newly named files into. This can be the same "
           "folder as the From folder.";
    QTest::newRow("tbToFolder") << "tbToFolder" << QRect(72, 32, 561, 25) << "" << "The To Folder";
    QTest::newRow("chbFilterOn") << "chbFilterOn" << QRect(8, 69, 145, 13) << "Only Rename this type ..."
        << "This option is to fiter on only a certain type of file to copy and rename";
    QTest::newRow("tbFilterOn") << "tbFilterOn" << QRect(160, 64, 121, 19) << ""
        << "Type only the extension like jpg   Type comma separated values for multiple file types up to five like "
           "bmp,jpg,htm,html";
    QTest::newRow("optFileExtensions0") << "optFileExtensions0" << QRect(16, 91, 169, 17)
        << "Maintain File Extensions" << "This option will rename your files maintaining their individual extensions";
    QTest::newRow("optFileExtensions1") << "optFileExtensions1" << QRect(16, 108, 169, 17)
        << "Remove File Extensions" << "This option will rename your files removing the extension";
    QTest::newRow("optFileExtensions2") << "optFileExtensions2" << QRect(16, 125, 177, 17)
        << "Replace File Extensions with ..."
        << "This option will rename your files with the extension in the box to the right";
    QTest::newRow("tbExtension") << "tbExtension" << QRect(192, 124, 89, 17) << ""
        << "Type the extension that you would like to use when renaming  your files. Do not include the period.";
    QTest::newRow("Label1_1") << "Label1_1" << QRect(296, 72, 97, 17) << "File Prefix To Use :" << "";
    QTest::newRow("tbFilePrefix") << "tbFilePrefix" << QRect(392, 72, 73, 19) << ""
        << "Set a Prefix for your renamed files. You can use anything you like up to about 100 characters or you can "
           "leave this field blank and your files will have only numbers in their names.";
    QTest::newRow("chbLimitZeros") << "chbLimitZeros" << QRect(296, 96, 169, 17) << "Limit zeros in names"
        << "This option will limit the number of zeros in the incremented part of your file names";
    QTest::newRow("chbPreventOverwrite") << "chbPreventOverwrite" << QRect(296, 111, 169, 17)
        << "Prevent Overwriting Files"
        << "This option prevents the overwriting of files already in your destination folder";
    QTest::newRow("chbDeleteAfterSuccess/tip ends with a blank") << "chbDeleteAfterSuccess" << QRect(296, 127, 169, 17)
        << "Delete Original file when done"
        << "This option will delete the original file after successfully copying and renaming it to your "
           "destination folder ";
    QTest::newRow("cmdRunQuillet") << "cmdRunQuillet" << QRect(496, 71, 113, 25) << "Run Quillet"
        << "Click to review your settings and then run the renaming routine";
    QTest::newRow("imgLogo") << "imgLogo" << QRect(480, 112, 137, 25) << ""
        << "Click for help using Quillet version 1.1";
    QTest::newRow("lblStatus") << "lblStatus" << QRect(0, 147, 513, 17) << "Welcome To Quillet ver. 1.1 Final" << "";
    QTest::newRow("cmdReset") << "cmdReset" << QRect(576, 148, 49, 13) << "Reset"
        << "Click here to clear the From and To folder path text boxes and reset the program to default options";
    QTest::newRow("Shape1_0") << "Shape1_0" << QRect(0, 64, 289, 81) << "" << "";
    QTest::newRow("Shape1_1") << "Shape1_1" << QRect(288, 64, 337, 81) << "" << "";
    QTest::newRow("Shape1_2") << "Shape1_2" << QRect(472, 64, 153, 41) << "" << "";
    QTest::newRow("Shape1_3") << "Shape1_3" << QRect(472, 104, 153, 41) << "" << "";
    QTest::newRow("Shape1_4") << "Shape1_4" << QRect(0, 64, 289, 25) << "" << "";
    QTest::newRow("fraWarning") << "fraWarning" << QRect(0, 0, 633, 161) << "" << "";
    QTest::newRow("lblWarning") << "lblWarning" << QRect(24, 8, 33, 89) << "!" << "";
    QTest::newRow("tbWarning") << "tbWarning" << QRect(72, 8, 537, 121) << "" << "";
    QTest::newRow("chbWarning") << "chbWarning" << QRect(8, 144, 177, 17) << "Don't show this warning again" << "";
    QTest::newRow("cmdWarning") << "cmdWarning" << QRect(480, 136, 129, 25) << "Okay" << "";
}

void tst_MainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);

    WindowFixture fixture;
    auto window = fixture.makeWindow();
    QWidget *control = child<QWidget>(*window, name.toLatin1().constData());
    // A caption may widen its box a little into free room, never narrow or move it.
    QCOMPARE(control->y(), geometry.y());
    QCOMPARE(control->height(), geometry.height());
    QVERIFY2(control->geometry().contains(geometry), qPrintable(QString::number(control->width())));
    QVERIFY(control->x() >= geometry.x() - 6);
    QCOMPARE(control->toolTip(), toolTip);
    QString text;
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        text = button->text();
    else if (auto *label = qobject_cast<QLabel *>(control))
        text = label->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        text = edit->text();
    QCOMPARE(text, caption);
}

void tst_MainWindow::warningText()
{
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    auto *text = child<QPlainTextEdit>(*window, "tbWarning");
    // Seven lines, each broken, the last one too.
    QCOMPARE(text->document()->blockCount(), 8);
    QCOMPARE(text->document()->findBlockByNumber(1).text(),
             QStringLiteral("with the ability to delete files, as well. It's functionality can be very useful "));
    QCOMPARE(text->document()->findBlockByNumber(6).text(),
             QStringLiteral("try to rename the contents of a program directory, like C:\\Program Files\\ Microsoft "
                            "Word. "));
    QCOMPARE(text->document()->findBlockByNumber(7).text(), QString());
}

void tst_MainWindow::warningTextIsReadOnly()
{
    WindowFixture fixture;
    auto window = activeWindow(fixture);
    auto *text = child<QPlainTextEdit>(*window, "tbWarning");
    const QString before = text->toPlainText();
    pressKeys(*window, {QStringLiteral("Tab")});
    QCOMPARE(focusName(*window), QStringLiteral("tbWarning"));
    QTest::keyClicks(text, QStringLiteral("typed"));
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Delete);
    QCOMPARE(text->toPlainText(), before);
    // Still selectable by keyboard and mouse, as a screen reader and a copy need.
    QTest::keyClick(text, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(text->textCursor().selectedText(), QStringLiteral("T"));
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(text);
    QVERIFY(accessible);
    QVERIFY(accessible->state().readOnly);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Warning text"));
    QVERIFY(accessible->textInterface());
    QCOMPARE(accessible->textInterface()->text(0, 10), QStringLiteral("The Quille"));
    window->close();
}

void tst_MainWindow::wholeWarningWithoutScrolling()
{
    if (!windowlook::designFaceInstalled())
        QSKIP("Liberation Sans (fonts-liberation) is not installed");
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *text = child<QPlainTextEdit>(*window, "tbWarning");
    QVERIFY(!text->verticalScrollBar()->isVisible());
    QVERIFY(!text->horizontalScrollBar()->isVisible());
    // No line is broken, and the last one with text ends inside the box.
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next())
        QCOMPARE(block.layout()->lineCount(), 1);
    const QTextBlock last = text->document()->findBlockByNumber(6);
    QCOMPARE(last.text().left(14), QStringLiteral("try to rename "));
    const QTextCursor atEnd(last);
    QTextCursor end = atEnd;
    end.movePosition(QTextCursor::EndOfBlock);
    QVERIFY(text->cursorRect(end).bottom() < text->viewport()->height());
    QVERIFY(text->cursorRect(end).right() < text->viewport()->width());
}

void tst_MainWindow::captionsFitDesignedBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("chbFilterOn") << "chbFilterOn" << QRect(8, 69, 145, 13);
    QTest::newRow("optFileExtensions0") << "optFileExtensions0" << QRect(16, 91, 169, 17);
    QTest::newRow("optFileExtensions1") << "optFileExtensions1" << QRect(16, 108, 169, 17);
    QTest::newRow("optFileExtensions2") << "optFileExtensions2" << QRect(16, 125, 177, 17);
    QTest::newRow("Label1_1") << "Label1_1" << QRect(296, 72, 97, 17);
    QTest::newRow("chbLimitZeros") << "chbLimitZeros" << QRect(296, 96, 169, 17);
    QTest::newRow("chbPreventOverwrite") << "chbPreventOverwrite" << QRect(296, 111, 169, 17);
    QTest::newRow("chbDeleteAfterSuccess") << "chbDeleteAfterSuccess" << QRect(296, 127, 169, 17);
    QTest::newRow("chbWarning") << "chbWarning" << QRect(8, 144, 177, 17);
}

void tst_MainWindow::captionsFitDesignedBoxes()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    if (!windowlook::designFaceInstalled())
        QSKIP("Liberation Sans (fonts-liberation) is not installed");
    // Whatever the desktop's own font.
    const QFont programFont = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    QApplication::setFont(programFont);

    QWidget *control = child<QWidget>(*window, name.toLatin1().constData());
    QCOMPARE(control->fontInfo().family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(control->geometry(), geometry);
    // Painted whole: the style leaves the caption room for every letter.
    const auto *button = qobject_cast<QAbstractButton *>(control);
    const QString caption = button ? button->text() : qobject_cast<QLabel *>(control)->text();
    QStyleOptionButton option;
    option.initFrom(control);
    option.rect = control->rect();
    const QRect room = !button ? control->contentsRect()
                     : control->style()->subElementRect(qobject_cast<const QRadioButton *>(button)
                                                            ? QStyle::SE_RadioButtonContents
                                                            : QStyle::SE_CheckBoxContents,
                                                        &option, control);
    QVERIFY2(control->fontMetrics().horizontalAdvance(caption) <= room.width(), qPrintable(caption));
}

void tst_MainWindow::textBoxesTakeLongTexts_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"tbFromFolder", "tbToFolder", "tbFilterOn", "tbExtension", "tbFilePrefix"})
        QTest::newRow(name) << name;
}

void tst_MainWindow::textBoxesTakeLongTexts()
{
    QFETCH(QString, name);
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    auto *box = child<QLineEdit>(*window, name.toLatin1().constData());
    box->setEnabled(true);
    // Past Qt's default limit of 32,767 characters, as a paste would bring it.
    box->clear();
    box->insert(QString(40000, QLatin1Char('a')));
    QCOMPARE(box->text().size(), 40000);
}

void tst_MainWindow::rightToLeftKeepsTheDesign_data()
{
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("replaceChosen");

    QTest::newRow("warning") << true << false;
    QTest::newRow("options") << false << false;
    QTest::newRow("options, Replace chosen") << false << true;
}

// Started right to left (-reverse), the window keeps its fixed design: every control where
// it was, no caption run into the box beside it.
void tst_MainWindow::rightToLeftKeepsTheDesign()
{
    QFETCH(bool, warning);
    QFETCH(bool, replaceChosen);
    const auto picture = [&](Qt::LayoutDirection direction) {
        QApplication::setLayoutDirection(direction);
        WindowFixture fixture;
        // As the program starts its windows.
        delete new SplashScreen(*fixture.store, [] { return true; }, [] { return nullptr; });
        auto window = fixture.makeWindow();
        if (!warning)
            dismissWarning(*window);
        if (replaceChosen) {
            QTest::mouseClick(child<QWidget>(*window, "optFileExtensions2"), Qt::LeftButton);
            QTest::keyClicks(child<QWidget>(*window, "tbExtension"), QStringLiteral("png"));
        }
        window->graceNoteTimer()->stop();
        QImage image = window->grab().toImage();
        // The warning's large "!" and its text box draw their glyphs a little differently from
        // one window to the next, whatever the direction; the text's lines must run left to
        // right as the rest.
        if (warning) {
            auto *text = child<QPlainTextEdit>(*window, "tbWarning");
            if (text->layoutDirection() != Qt::LeftToRight
                || text->document()->firstBlock().textDirection() != Qt::LeftToRight)
                return QImage();
            QPainter painter(&image);
            for (QWidget *glyphs : {static_cast<QWidget *>(text), child<QWidget>(*window, "lblWarning")})
                painter.fillRect(QRect(glyphs->mapTo(window.get(), QPoint(0, 0)), glyphs->size()), Qt::magenta);
        }
        window->close();
        return image;
    };
    const auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    const QImage leftToRight = picture(Qt::LeftToRight);
    const QImage rightToLeft = picture(Qt::RightToLeft);
    QVERIFY(!leftToRight.isNull() && !rightToLeft.isNull());
    QCOMPARE(rightToLeft.size(), leftToRight.size());
    QVERIFY(rightToLeft == leftToRight);
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
