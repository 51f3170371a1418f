#include "run/namegeneration.h"

#include <QTest>

Q_DECLARE_METATYPE(ExtensionMode)

class tst_NameGeneration : public QObject {
    Q_OBJECT
private slots:
    void digitClass_data();
    void digitClass();
    void numberText_data();
    void numberText();
    void baseName_data();
    void baseName();
    void extension_data();
    void extension();
    void copyExtension_data();
    void copyExtension();
    void cleanExtension_data();
    void cleanExtension();
    void namePartSafety_data();
    void namePartSafety();
};

void tst_NameGeneration::digitClass_data()
{
    QTest::addColumn<int>("fileCount");
    QTest::addColumn<int>("digitClass");
    QTest::newRow("1 file") << 1 << 0;
    QTest::newRow("99 files") << 99 << 0;
    QTest::newRow("100 files") << 100 << 1;
    QTest::newRow("999 files") << 999 << 1;
    QTest::newRow("1000 files") << 1000 << 2;
    QTest::newRow("9999 files") << 9999 << 2;
}

void tst_NameGeneration::digitClass()
{
    QFETCH(int, fileCount);
    QFETCH(int, digitClass);
    QCOMPARE(int(digitClassFor(fileCount)), digitClass);
}

void tst_NameGeneration::numberText_data()
{
    QTest::addColumn<int>("fileCount");
    QTest::addColumn<int>("sequenceNumber");
    QTest::addColumn<bool>("limitZeros");
    QTest::addColumn<QString>("numberText");
    QTest::newRow("limit zeros/9 files first") << 9 << 1 << true << "01";
    QTest::newRow("limit zeros/10 files last") << 10 << 10 << true << "10";
    QTest::newRow("limit zeros/99 files past width") << 99 << 100 << true << "100";
    QTest::newRow("limit zeros/100 files first") << 100 << 1 << true << "001";
    QTest::newRow("limit zeros/999 files last") << 999 << 999 << true << "999";
    QTest::newRow("limit zeros/1000 files first") << 1000 << 1 << true << "0001";
    QTest::newRow("limit zeros/9999 files last") << 9999 << 9999 << true << "9999";
    QTest::newRow("no limit/9 files first") << 9 << 1 << false << "00001";
    QTest::newRow("no limit/9 files last") << 9 << 9 << false << "00009";
    QTest::newRow("no limit/100 files last") << 100 << 100 << false << "00100";
    QTest::newRow("no limit/9999 files last") << 9999 << 9999 << false << "09999";
    QTest::newRow("no limit/five digits") << 9999 << 12345 << false << "12345";
    QTest::newRow("no limit/100000") << 9 << 100000 << false << "100000";
    QTest::newRow("limit zeros/100000") << 9 << 100000 << true << "100000";
}

void tst_NameGeneration::numberText()
{
    QFETCH(int, fileCount);
    QFETCH(int, sequenceNumber);
    QFETCH(bool, limitZeros);
    QFETCH(QString, numberText);
    QCOMPARE(numberTextFor(sequenceNumber, digitClassFor(fileCount), limitZeros), numberText);
}

void tst_NameGeneration::baseName_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("numberText");
    QTest::addColumn<QString>("baseName");
    QTest::newRow("trailing space kept between") << "Trip " << "01" << "Trip 01";
    QTest::newRow("leading spaces dropped") << "  Trip" << "01" << "Trip01";
    QTest::newRow("no prefix") << "" << "00001" << "00001";
    QTest::newRow("only spaces") << "   " << "07" << "07";
}

void tst_NameGeneration::baseName()
{
    QFETCH(QString, prefix);
    QFETCH(QString, numberText);
    QFETCH(QString, baseName);
    QCOMPARE(newBaseNameFor(prefix, numberText), baseName);
}

void tst_NameGeneration::extension_data()
{
    QTest::addColumn<QString>("listedName");
    QTest::addColumn<ExtensionMode>("mode");
    QTest::addColumn<QString>("extensionText");
    QTest::addColumn<QString>("newExtension");
    QTest::newRow("maintain/case kept") << "photo.JPG" << ExtensionMode::Maintain << "" << ".JPG";
    QTest::newRow("maintain/last dot wins") << "archive.tar.gz" << ExtensionMode::Maintain << "" << ".gz";
    QTest::newRow("maintain/dot file") << ".profile" << ExtensionMode::Maintain << "" << ".profile";
    QTest::newRow("maintain/no dot") << "README" << ExtensionMode::Maintain << "txt" << "";
    QTest::newRow("maintain/trailing dot") << "name." << ExtensionMode::Maintain << "" << ".";
    QTest::newRow("remove") << "photo.jpg" << ExtensionMode::Remove << "txt" << "";
    QTest::newRow("replace") << "photo.jpg" << ExtensionMode::Replace << "Txt" << ".Txt";
    QTest::newRow("replace/empty text gives lone dot") << "photo.jpg" << ExtensionMode::Replace << "" << ".";
}

void tst_NameGeneration::extension()
{
    QFETCH(QString, listedName);
    QFETCH(ExtensionMode, mode);
    QFETCH(QString, extensionText);
    QFETCH(QString, newExtension);
    QCOMPARE(newExtensionFor(listedName, mode, extensionText), newExtension);
}

void tst_NameGeneration::copyExtension_data()
{
    QTest::addColumn<QByteArray>("listedName");
    QTest::addColumn<ExtensionMode>("mode");
    QTest::addColumn<QString>("extensionText");
    QTest::addColumn<QByteArray>("copyExtension");
    QTest::newRow("maintain/lower-cased") << QByteArray("photo.JPG") << ExtensionMode::Maintain << "" << QByteArray(".jpg");
    QTest::newRow("maintain/non-ascii letter") << QByteArray("f.\xC3\x89T\xC3\x89") << ExtensionMode::Maintain << ""
                                               << QByteArray(".\xC3\xA9t\xC3\xA9");
    QTest::newRow("maintain/invalid utf-8 keeps its bytes") << QByteArray("f.A\xFF\xFE") << ExtensionMode::Maintain
                                                            << "" << QByteArray(".a\xFF\xFE");
    QTest::newRow("replace/lower-cased") << QByteArray("photo.jpg") << ExtensionMode::Replace << "Txt"
                                         << QByteArray(".txt");
    QTest::newRow("remove") << QByteArray("photo.JPG") << ExtensionMode::Remove << "" << QByteArray("");
}

void tst_NameGeneration::copyExtension()
{
    QFETCH(QByteArray, listedName);
    QFETCH(ExtensionMode, mode);
    QFETCH(QString, extensionText);
    QFETCH(QByteArray, copyExtension);
    QCOMPARE(QByteArray::fromStdString(copyExtensionFor(listedName.toStdString(), mode, extensionText)), copyExtension);
}

void tst_NameGeneration::cleanExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("leading dot") << ".txt" << "txt";
    QTest::newRow("case kept") << ".Txt" << "Txt";
    QTest::newRow("every dot, then spaces") << " .t.x.t . " << "txt";
    QTest::newRow("inner space kept") << "a b" << "a b";
    QTest::newRow("only dots") << "..." << "";
}

void tst_NameGeneration::cleanExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, cleaned);
    QCOMPARE(cleanExtensionText(typed), cleaned);
}

void tst_NameGeneration::namePartSafety_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "Trip " << true;
    QTest::newRow("dots") << ".." << true;
    QTest::newRow("separator") << "../Trip" << false;
    QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")) << false;
}

void tst_NameGeneration::namePartSafety()
{
    QFETCH(QString, text);
    QFETCH(bool, safe);
    QCOMPARE(namePartIsSafe(text), safe);
}

QTEST_APPLESS_MAIN(tst_NameGeneration)
#include "tst_namegeneration.moc"
