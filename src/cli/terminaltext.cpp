#include "terminaltext.h"

#include "run/nametext.h"

#include <QDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

// The escape of one byte inside $'…' and in place in a line; empty for a byte that is
// written as it is.
QByteArray escapeOf(unsigned char byte)
{
    switch (byte) {
    case '\a': return QByteArrayLiteral("\\a");
    case '\b': return QByteArrayLiteral("\\b");
    case '\t': return QByteArrayLiteral("\\t");
    case '\n': return QByteArrayLiteral("\\n");
    case '\v': return QByteArrayLiteral("\\v");
    case '\f': return QByteArrayLiteral("\\f");
    case '\r': return QByteArrayLiteral("\\r");
    default: break;
    }
    if (byte < 0x20 || byte == 0x7F) {
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", unsigned(byte));
        return QByteArray(octal);
    }
    return QByteArray();
}

// Each piece of bytes: a whole UTF-8 sequence of a printable character, or one byte to
// escape. C1 controls (U+0080 to U+009F) are escaped byte by byte.
template <typename Visit>
void forEachPiece(std::string_view bytes, Visit visit)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            visit(bytes.substr(i, 1), escapeOf(lead).isEmpty());
            ++i;
            continue;
        }
        const std::size_t length = validUtf8Sequence(bytes.substr(i));
        if (length == 0) {
            visit(bytes.substr(i, 1), false);
            ++i;
            continue;
        }
        const QString character = nameText(bytes.substr(i, length));
        const char32_t code = character.size() == 2 ? QChar::surrogateToUcs4(character[0], character[1])
                                                    : character[0].unicode();
        const bool printable = !(code >= 0x80 && code <= 0x9F) && code != 0x2028 && code != 0x2029;
        if (printable) {
            visit(bytes.substr(i, length), true);
        } else {
            for (std::size_t k = 0; k < length; ++k)
                visit(bytes.substr(i + k, 1), false);
        }
        i += length;
    }
}

QByteArray octalOf(unsigned char byte)
{
    char octal[5];
    std::snprintf(octal, sizeof octal, "\\%03o", unsigned(byte));
    return QByteArray(octal);
}

} // namespace

void appendQuotedName(QByteArray &quoted, std::string_view bytes)
{
    // Printable ASCII alone, the common name, is written as it is.
    bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (!plain) {
        plain = true;
        forEachPiece(bytes, [&](std::string_view, bool printable) { plain = plain && printable; });
    }
    if (plain) {
        quoted.append(bytes.data(), qsizetype(bytes.size()));
        return;
    }
    quoted += "$'";
    forEachPiece(bytes, [&](std::string_view piece, bool printable) {
        const unsigned char byte = static_cast<unsigned char>(piece[0]);
        if (printable && byte == '\'')
            quoted += "\\'";
        else if (printable && byte == '\\')
            quoted += "\\\\";
        else if (printable)
            quoted.append(piece.data(), qsizetype(piece.size()));
        else if (const QByteArray escape = escapeOf(byte); !escape.isEmpty())
            quoted += escape;
        else
            quoted += octalOf(byte);
    });
    quoted += '\'';
}

QByteArray quotedNameBytes(std::string_view bytes)
{
    QByteArray quoted;
    appendQuotedName(quoted, bytes);
    return quoted;
}

// Only printable UTF-8 and ASCII escapes are left: plain text.
QString quotedName(std::string_view bytes) { return QString::fromUtf8(quotedNameBytes(bytes)); }

QString quotedName(const QString &nameText)
{
    return quotedName(nameBytes(nameText));
}

QByteArray terminalBytes(const QString &text, bool lineBreaks)
{
    const std::string bytes = nameBytes(text);
    QByteArray out;
    out.reserve(qsizetype(bytes.size()));
    forEachPiece(bytes, [&](std::string_view piece, bool printable) {
        const unsigned char byte = static_cast<unsigned char>(piece[0]);
        if (printable || (lineBreaks && byte == '\n'))
            out.append(piece.data(), qsizetype(piece.size()));
        else if (const QByteArray escape = escapeOf(byte); !escape.isEmpty())
            out += escape;
        else
            out += octalOf(byte);
    });
    return out;
}

QString shownPath(const QString &path) { return QDir::toNativeSeparators(path); }

QString groupedCount(qint64 count)
{
    QString digits = QString::number(count < 0 ? -count : count);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return count < 0 ? u'-' + digits : digits;
}

namespace {

std::atomic<int> outFailure{0};
std::atomic<int> errFailure{0};

std::atomic<int> *failureOf(std::FILE *stream)
{
    return stream == stdout ? &outFailure : stream == stderr ? &errFailure : nullptr;
}

} // namespace

void writeBytes(std::FILE *stream, const char *data, std::size_t size)
{
    errno = 0;
    const bool written = std::fwrite(data, 1, size, stream) == size;
    const bool flushed = std::fflush(stream) == 0;
    if (written && flushed)
        return;
    const int cause = errno != 0 ? errno : EIO;
    if (std::atomic<int> *failure = failureOf(stream)) {
        int none = 0;
        failure->compare_exchange_strong(none, cause);
    }
}

int writeFailure(std::FILE *stream)
{
    const std::atomic<int> *failure = failureOf(stream);
    if (!failure)
        return 0;
    if (const int cause = failure->load())
        return cause;
    // Written past this file's own writes (by Qt's messages, say) and failed there.
    return std::ferror(stream) ? EIO : 0;
}
