#include "settings/settingscipher.h"

#ifndef QUILLET_SETTINGS_KEY
#error "QUILLET_SETTINGS_KEY must be defined by the build"
#endif

namespace settingscipher {

namespace {

QByteArray effectiveKey(const QByteArray &key)
{
    return key.isEmpty() ? QByteArrayLiteral(QUILLET_SETTINGS_KEY) : key;
}

QByteArray effectiveKey(const QString &key)
{
    return effectiveKey(key.toUtf8());
}

} // namespace

QString builtInKey()
{
    return QStringLiteral(QUILLET_SETTINGS_KEY);
}

QByteArray keyDigits(const QByteArray &key)
{
    QByteArray digits;
    for (const char c : effectiveKey(key))
        digits += QByteArray::number(static_cast<unsigned char>(c));
    return digits;
}

QString keyDigits(const QString &key)
{
    return QString::fromLatin1(keyDigits(effectiveKey(key)));
}

QString byteToBits(qint16 value)
{
    QString bits;
    bits.reserve(8);
    int rest = value + 1;
    for (int b = 7; b >= 0; --b) {
        const int weight = 1 << b;
        if (weight < rest) {
            bits += QLatin1Char('1');
            rest -= weight;
        } else {
            bits += QLatin1Char('0');
        }
    }
    return bits;
}

qint16 bitsToByte(QStringView group)
{
    qint16 value = 0;
    for (qsizetype j = 0; j < 8 && j < group.size(); ++j) {
        if (group[j] == QLatin1Char('1'))
            value += static_cast<qint16>(1 << (7 - j));
    }
    return value;
}

QByteArray scrambleBytes(const QByteArray &text, const QByteArray &key)
{
    const QByteArray digits = keyDigits(key);
    QByteArray result;
    result.reserve(text.size() * 8);
    qsizetype position = 0;
    for (const char c : text) {
        const auto mask = static_cast<unsigned char>(digits[position]);
        position = (position + 1) % digits.size();
        const auto x = static_cast<qint16>(mask ^ static_cast<unsigned char>(c));
        result += byteToBits(x).toLatin1();
    }
    return result;
}

QByteArray unscrambleBytes(const QByteArray &scrambled, const QByteArray &key)
{
    const QByteArray digits = keyDigits(key);
    const QString groups = QString::fromLatin1(scrambled);
    QByteArray result;
    result.reserve(scrambled.size() / 8 + 1);
    qsizetype position = 0;
    for (qsizetype i = 0; i < groups.size(); i += 8) {
        const auto mask = static_cast<unsigned char>(digits[position]);
        position = (position + 1) % digits.size();
        const qint16 v = bitsToByte(QStringView(groups).mid(i, 8));
        result += static_cast<char>(v ^ mask);
    }
    return result;
}

QString scrambleText(const QString &text, const QString &key)
{
    return QString::fromLatin1(scrambleBytes(text.toUtf8(), effectiveKey(key)));
}

QString unscrambleText(const QString &scrambled, const QString &key)
{
    // Latin-1 keeps one byte per character, so a foreign character still takes one place
    // in its group (and, not being "1", counts as a 0 bit).
    return QString::fromUtf8(unscrambleBytes(scrambled.toLatin1(), effectiveKey(key)));
}

} // namespace settingscipher
