// The settings cipher on arbitrary stored text and keys: never a crash, every group decodes
// to one byte value, and scrambling then unscrambling gives back the text.
#include "settings/settingscipher.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t keyLength = std::min<std::size_t>(data[0] % 24, size - 1);
    const QByteArray key(reinterpret_cast<const char *>(data + 1), qsizetype(keyLength));
    const QByteArray rest(reinterpret_cast<const char *>(data + 1 + keyLength), qsizetype(size - 1 - keyLength));
    const QString keyText = QString::fromUtf8(key);

    // What a damaged or foreign store may hold in place of a scrambled value.
    const QString stored = QString::fromLatin1(rest);
    settingscipher::unscrambleText(stored, keyText);
    settingscipher::unscrambleText(QString::fromUtf8(rest), keyText);
    for (qsizetype i = 0; i < stored.size(); i += 5) {
        const qint16 value = settingscipher::bitsToByte(QStringView(stored).mid(i, 11));
        if (value < 0 || value > 255)
            std::abort();
    }
    for (const char c : rest) {
        const auto value = qint16(static_cast<unsigned char>(c));
        const QString bits = settingscipher::byteToBits(value);
        if (bits.size() != 8 || settingscipher::bitsToByte(bits) != value)
            std::abort();
    }

    const QString text = QString::fromUtf8(rest);
    const QString scrambled = settingscipher::scrambleText(text, keyText);
    if (scrambled.size() != text.toUtf8().size() * 8)
        std::abort();
    for (const QChar c : scrambled)
        if (c != u'0' && c != u'1')
            std::abort();
    if (settingscipher::unscrambleText(scrambled, keyText) != text)
        std::abort();
    if (settingscipher::unscrambleBytes(settingscipher::scrambleBytes(rest, key), key) != rest)
        std::abort();
    return 0;
}
