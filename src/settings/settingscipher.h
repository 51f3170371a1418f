#pragma once

#include <QByteArray>
#include <QString>

// The keyed scrambling every stored section name, value name and value passes through.
// It hides the settings from a casual look into the store; it is not encryption.
// Text is taken as UTF-8 bytes, eight binary digits per byte, so any path round-trips.
namespace settingscipher {

// The key the store uses when a caller gives none; fixed at build time.
QString builtInKey();

// The key's byte values in decimal, one after another without separators. An empty key
// stands for the built-in key.
QByteArray keyDigits(const QByteArray &key);
QString keyDigits(const QString &key);

// value (0 to 255) in eight binary digits, most significant first.
QString byteToBits(qint16 value);
// The value of up to eight binary digits; anything but "1", and every missing digit of a
// short group, counts as 0.
qint16 bitsToByte(QStringView group);

QByteArray scrambleBytes(const QByteArray &text, const QByteArray &key);
QByteArray unscrambleBytes(const QByteArray &scrambled, const QByteArray &key);

QString scrambleText(const QString &text, const QString &key);
// Bytes that do not form UTF-8 come back as replacement characters.
QString unscrambleText(const QString &scrambled, const QString &key);

} // namespace settingscipher
