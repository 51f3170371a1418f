#include "settings/settingscipher.h"

#include <QTest>

class tst_SettingsCipher : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void scrambleText_data();
    void scrambleText();
    void keyDigits_data();
    void keyDigits();
    void byteToBits_data();
    void byteToBits();
    void bitsToByte_data();
    void bitsToByte();
    void unscrambleOddGroups_data();
    void unscrambleOddGroups();

    void roundTripEveryByte_data();
    void roundTripEveryByte();
    void roundTripText_data();
    void roundTripText();
    void textLongerThanKeyDigitsReusesThem();
};

void tst_SettingsCipher::initTestCase()
{
    if (settingscipher::builtInKey() != QLatin1String("lighthouseMarmaladeJar"))
        QSKIP("built with another QUILLET_SETTINGS_KEY; the check vectors are for the default key");
}

void tst_SettingsCipher::scrambleText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("scrambled");

    QTest::newRow("empty text") << "" << "" << "";
    QTest::newRow("built-in key/section Other") << "Other" << "" << "0111111001000100010100000101010001000010";
    QTest::newRow("built-in key/ShowWarning")
        << "ShowWarning" << ""
        << "0110001001011000010101110100011001100111010101000100001101011110010110100101111101010111";
    QTest::newRow("built-in key/LastFromFolder")
        << "LastFromFolder" << ""
        << "0111110101010001010010110100010101110110010001110101111001011101011101010101111001011100010100000101010001000011";
    QTest::newRow("built-in key/LastToFolder")
        << "LastToFolder" << ""
        << "011111010101000101001011010001010110010001011010011101110101111101011111010101010101010101000110";
    QTest::newRow("built-in key/True") << "True" << "" << "01100101010000100100110101010100";
    QTest::newRow("key given as the built-in text") << "Other" << "lighthouseMarmaladeJar"
                                                     << "0111111001000100010100000101010001000010";
    QTest::newRow("other key") << "Other" << "k" << "0111111001000100010111110101010001000010";
    QTest::newRow("utf-8/eight digits per byte") << QString::fromUtf8("Zo\u00eb") << ""
                                                 << "01101011010111111111101110011010";
}

void tst_SettingsCipher::scrambleText()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, scrambled);
    QCOMPARE(settingscipher::scrambleText(text, key), scrambled);
    // Every call starts again at the first key digit.
    QCOMPARE(settingscipher::scrambleText(text, key), scrambled);
    QCOMPARE(settingscipher::unscrambleText(scrambled, key), text);
}

void tst_SettingsCipher::keyDigits_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("digits");

    QTest::newRow("built-in key") << "lighthouseMarmaladeJar"
                                  << "108105103104116104111117115101779711410997108971001017497114";
    QTest::newRow("empty means built-in") << "" << "108105103104116104111117115101779711410997108971001017497114";
    QTest::newRow("two and three digits") << "xZ" << "12090";
    QTest::newRow("utf-8 bytes") << QString::fromUtf8("\u00dc") << "195156";
}

void tst_SettingsCipher::keyDigits()
{
    QFETCH(QString, key);
    QFETCH(QString, digits);
    QCOMPARE(settingscipher::keyDigits(key), digits);
}

void tst_SettingsCipher::byteToBits_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("bits");

    QTest::newRow("0") << 0 << "00000000";
    QTest::newRow("1") << 1 << "00000001";
    QTest::newRow("77") << 77 << "01001101";
    QTest::newRow("118") << 118 << "01110110";
    QTest::newRow("127") << 127 << "01111111";
    QTest::newRow("128") << 128 << "10000000";
    QTest::newRow("255") << 255 << "11111111";
}

void tst_SettingsCipher::byteToBits()
{
    QFETCH(int, value);
    QFETCH(QString, bits);
    QCOMPARE(settingscipher::byteToBits(static_cast<qint16>(value)), bits);
}

void tst_SettingsCipher::bitsToByte_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("value");

    QTest::newRow("full group") << "01001101" << 77;
    QTest::newRow("all ones") << "11111111" << 255;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("short/filled with 0 on the right") << "1" << 128;
    QTest::newRow("short/seven digits") << "0111011" << 118;
    QTest::newRow("other characters are 0") << "1a1b1c1d" << 170;
    QTest::newRow("letter O is not a 1") << "O111OOOO" << 112;
    QTest::newRow("only eight digits count") << "000000011" << 1;
}

void tst_SettingsCipher::bitsToByte()
{
    QFETCH(QString, group);
    QFETCH(int, value);
    QCOMPARE(int(settingscipher::bitsToByte(group)), value);
}

void tst_SettingsCipher::unscrambleOddGroups_data()
{
    QTest::addColumn<QString>("scrambled");
    QTest::addColumn<QString>("text");

    QTest::newRow("short only group") << "0111" << "A";
    QTest::newRow("short last group") << "011100000111000" << "A@";
    QTest::newRow("foreign character in a group") << "0111x000" << "A";
    QTest::newRow("blanks in a group") << "0111 000" << "A";
}

void tst_SettingsCipher::unscrambleOddGroups()
{
    QFETCH(QString, scrambled);
    QFETCH(QString, text);
    QCOMPARE(settingscipher::unscrambleText(scrambled, QString()), text);
}

void tst_SettingsCipher::roundTripEveryByte_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("built-in key") << QByteArray();
    QTest::newRow("one-letter key") << QByteArray("k");
    QTest::newRow("key with high bytes") << QByteArray("\xff\x01 z", 4);
}

void tst_SettingsCipher::roundTripEveryByte()
{
    QFETCH(QByteArray, key);
    QByteArray every;
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);

    const QByteArray scrambled = settingscipher::scrambleBytes(every, key);
    QCOMPARE(scrambled.size(), 2048);
    for (const char c : scrambled)
        QVERIFY2(c == '0' || c == '1', scrambled.constData());
    QCOMPARE(settingscipher::unscrambleBytes(scrambled, key), every);
}

void tst_SettingsCipher::roundTripText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scrambledLength");

    QTest::newRow("folder longer than the key digits")
        << "/home/someone/Pictures/Holidays/2023 Summer/Camera Roll/Best of the trip/" << 584;
    QTest::newRow("non-ascii folder") << QString::fromUtf8("/home/zo\u00eb/Fotos/\u00dcberblick \u5199\u771f/") << 280;
    QTest::newRow("blanks and control characters") << QString::fromLatin1("  \t\r\n\x01 x ") << 72;
    QTest::newRow("nul character") << QString(QChar(0)) << 8;
}

void tst_SettingsCipher::roundTripText()
{
    QFETCH(QString, text);
    QFETCH(int, scrambledLength);
    const QString scrambled = settingscipher::scrambleText(text, QString());
    QCOMPARE(scrambled.size(), scrambledLength);
    QCOMPARE(settingscipher::unscrambleText(scrambled, QString()), text);
    QCOMPARE(settingscipher::unscrambleText(settingscipher::scrambleText(text, QStringLiteral("k")), QStringLiteral("k")),
             text);
}

void tst_SettingsCipher::textLongerThanKeyDigitsReusesThem()
{
    // The built-in key has 60 digits: the 61st character is masked by the first digit again.
    const QString scrambled = settingscipher::scrambleText(QString(61, QLatin1Char('A')), QString());
    QCOMPARE(scrambled.size(), 488);
    QCOMPARE(scrambled.left(8), QStringLiteral("01110000"));
    QCOMPARE(scrambled.mid(8, 8), QStringLiteral("01110001"));
    QCOMPARE(scrambled.mid(480, 8), QStringLiteral("01110000"));
}

QTEST_APPLESS_MAIN(tst_SettingsCipher)
#include "tst_settingscipher.moc"
