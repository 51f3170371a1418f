#include "namegeneration.h"

#include "nametext.h"
#include "trimspaces.h"

#include "platform/filenames.h"

#include <algorithm>
#include <charconv>

quint8 digitClassFor(qint32 fileCount)
{
    if (fileCount <= 99)
        return 0;
    if (fileCount <= 999)
        return 1;
    return 2;
}

QString numberTextFor(qint32 sequenceNumber, quint8 digitClass, bool limitZeros)
{
    int width = 5;
    if (limitZeros) {
        switch (digitClass) {
        case 0: width = 2; break;
        case 1: width = 3; break;
        default: width = 4; break;
        }
    }
    // Built in place: the run asks for one per file.
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, sequenceNumber);
    const int length = int(end.ptr - digits);
    QString text(std::max(width, length), u'0');
    for (int i = 0; i < length; ++i)
        text[text.size() - length + i] = QLatin1Char(digits[i]);
    return text;
}

QString newBaseNameFor(const QString &filePrefix, const QString &numberText)
{
    QString name = filePrefix + numberText;
    if (!name.startsWith(u' ') && !name.endsWith(u' '))
        return name;
    return trimSpaces(name);
}

QString newExtensionFor(const QString &listedName, ExtensionMode mode, const QString &extensionText)
{
    switch (mode) {
    case ExtensionMode::Maintain: {
        const qsizetype dot = listedName.lastIndexOf(u'.');
        return dot < 0 ? QString() : listedName.sliced(dot);
    }
    case ExtensionMode::Remove:
        return QString();
    case ExtensionMode::Replace:
        return u'.' + extensionText;
    }
    return QString();
}

std::string copyExtensionFor(const std::string &listedName, ExtensionMode mode, const QString &extensionText)
{
    std::string bytes;
    if (mode == ExtensionMode::Maintain) {
        const std::size_t dot = listedName.rfind('.');
        if (dot == std::string::npos)
            return bytes;
        bytes = listedName.substr(dot);
    } else {
        bytes = nameBytes(newExtensionFor(QString(), mode, extensionText));
    }

    // An ASCII extension, the common case, lowers as Unicode lowers it: A-Z alone.
    if (!isAsciiName(bytes)) {
        const QString decoded = QString::fromStdString(bytes);
        if (decoded.toStdString() == bytes)
            return decoded.toLower().toStdString();
    }
    // ASCII, or not valid UTF-8: lower-case only what is certainly a letter, keep every
    // other byte.
    for (char &c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return bytes;
}

QString cleanExtensionText(const QString &text)
{
    QString cleaned = text;
    cleaned.remove(u'.');
    return trimSpaces(cleaned);
}

bool namePartIsSafe(const QString &text)
{
    return platform::namePartIsSafe(nameBytes(text));
}

bool isOneFileName(const std::string &name)
{
    return platform::isOneFileName(name);
}
