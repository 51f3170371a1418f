#include "nametext.h"

#include <algorithm>

std::size_t validUtf8Sequence(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (at(i) & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))
        || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool isAsciiName(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QString nameText(std::string_view bytes)
{
    // Most names are ASCII, which decodes the same in every way and needs no look at its
    // sequences.
    if (isAsciiName(bytes))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    QString text;
    text.reserve(qsizetype(bytes.size()));
    std::size_t start = 0; // of the run of valid UTF-8 not yet decoded
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = validUtf8Sequence(bytes.substr(i));
        if (length > 0) {
            i += length;
            continue;
        }
        text += QString::fromUtf8(bytes.data() + start, qsizetype(i - start));
        text += QChar(char16_t(0xDC00 + static_cast<unsigned char>(bytes[i])));
        start = ++i;
    }
    text += QString::fromUtf8(bytes.data() + start, qsizetype(i - start));
    return text;
}

std::string nameBytes(const QString &text)
{
    std::string bytes;
    bytes.reserve(std::size_t(text.size()));
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        for (const QChar c : text)
            bytes += char(c.unicode());
        return bytes;
    }
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const int escaped = escapedByte(unit);
        // A low surrogate after a high one is half of a pair, not an escaped byte.
        if (escaped < 0 || (i > 0 && QChar::isHighSurrogate(text[i - 1].unicode())))
            continue;
        bytes += text.sliced(start, i - start).toStdString();
        bytes += char(escaped);
        start = i + 1;
    }
    bytes += text.sliced(start).toStdString();
    return bytes;
}
