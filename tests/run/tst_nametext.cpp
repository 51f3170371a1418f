#include "run/nametext.h"

#include <QTest>

#include <initializer_list>

namespace {

// Text from its UTF-16 units, lone surrogates and all.
QString units(std::initializer_list<char16_t> list)
{
    QString text;
    for (const char16_t unit : list)
        text += QChar(unit);
    return text;
}

} // namespace

class tst_NameText : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void textIsAsQtHasIt();
};

void tst_NameText::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("Trip 01.jpg") << QStringLiteral("Trip 01.jpg");
    QTest::newRow("valid UTF-8") << QByteArray("caf\xc3\xa9.jpg") << QString::fromUtf8("café.jpg");
    QTest::newRow("outside the basic plane") << QByteArray("\xf0\x9f\x93\xb7.jpg") << QString::fromUtf8("📷.jpg");
    QTest::newRow("a byte that is no text") << QByteArray("caf\xe9 ") << units({u'c', u'a', u'f', 0xDCE9, u' '});
    QTest::newRow("cut sequence") << QByteArray("a\xc3") << units({u'a', 0xDCC3});
    QTest::newRow("overlong form") << QByteArray("\xc0\xaf") << units({0xDCC0, 0xDCAF});
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xb3\xa9") << units({0xDCED, 0xDCB3, 0xDCA9});
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << units({0xDCF4, 0xDC90, 0xDC80, 0xDC80});
    QTest::newRow("control bytes stay") << QByteArray("\x1b[2J\n") << QStringLiteral("\x1b[2J\n");
}

// Whatever the bytes, they come back as they were.
void tst_NameText::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(nameText(bytes.toStdString()), text);
    QCOMPARE(QByteArray::fromStdString(nameBytes(text)), bytes);
}

void tst_NameText::textIsAsQtHasIt()
{
    // A pair of surrogates is one character, never two escaped bytes.
    const QString camera = QString::fromUtf8("📷");
    QCOMPARE(nameBytes(camera), camera.toStdString());
    QCOMPARE(validUtf8Sequence("\xc3\xa9"), std::size_t(2));
    QCOMPARE(validUtf8Sequence("\xe9"), std::size_t(0));
    QCOMPARE(validUtf8Sequence(""), std::size_t(0));
}

QTEST_GUILESS_MAIN(tst_NameText)
#include "tst_nametext.moc"
