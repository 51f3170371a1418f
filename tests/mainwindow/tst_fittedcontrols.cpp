#include "mainwindow/fittedcontrols.h"

#include <QFontDatabase>
#include <QTest>

// A caption keeps the designed box while the face shows it whole there, and otherwise
// widens into the free room beside it, never past it.
class tst_FittedControls : public QObject {
    Q_OBJECT
private slots:
    void widenToFit_data();
    void widenToFit();
};

void tst_FittedControls::widenToFit_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("design");
    QTest::addColumn<int>("roomLeft");
    QTest::addColumn<int>("roomRight");
    QTest::addColumn<bool>("widens");

    QTest::newRow("design face/kept") << "Liberation Sans" << "Only Rename this type ..." << QRect(8, 69, 145, 13)
                                      << 8 << 158 << false;
    QTest::newRow("design face/last option kept")
        << "Liberation Sans" << "Replace File Extensions with ..." << QRect(16, 125, 177, 17) << 16 << 192 << false;
    QTest::newRow("wide face/widens within its room")
        << "DejaVu Sans" << "Only Rename this type ..." << QRect(8, 69, 145, 13) << 8 << 158 << true;
    QTest::newRow("wide face/no room, elided")
        << "DejaVu Sans" << "Replace File Extensions with ..." << QRect(16, 125, 177, 17) << 16 << 192 << true;
}

void tst_FittedControls::widenToFit()
{
    QFETCH(QString, family);
    QFETCH(QString, caption);
    QFETCH(QRect, design);
    QFETCH(int, roomLeft);
    QFETCH(int, roomRight);
    QFETCH(bool, widens);
    if (!QFontDatabase::hasFamily(family))
        QSKIP("font not installed");

    QWidget window;
    window.resize(635, 163);
    auto *box = new FittedCheckBox(&window);
    QFont font(family);
    font.setPointSizeF(8);
    box->setFont(font);
    box->setText(caption);
    box->setGeometry(design);
    QCOMPARE(captionShortfall(box) > 0, widens);

    ::widenToFit(box, roomLeft, roomRight);

    QCOMPARE(box->y(), design.y());
    QCOMPARE(box->height(), design.height());
    QVERIFY(box->geometry().contains(design));
    QVERIFY(box->x() >= roomLeft);
    QVERIFY(box->geometry().right() <= roomRight);
    if (!widens)
        QCOMPARE(box->geometry(), design);
    // Either the whole caption now shows, or the box took all the room it has.
    QVERIFY(captionShortfall(box) == 0 || box->geometry().right() == roomRight || box->x() == roomLeft);
    QCOMPARE(box->text(), caption);
}

QTEST_MAIN(tst_FittedControls)
#include "tst_fittedcontrols.moc"
