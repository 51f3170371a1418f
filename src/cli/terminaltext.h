#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdio>
#include <string_view>

// What reaches a terminal never holds its control bytes raw: a name or line that holds one
// would otherwise move the cursor, retitle the window or clear the screen.

// One name as a shell would take it back: unchanged when it is all printable text, else
// quoted as $'…' with \n, \t, \033, \\, \' and octal escapes for other control bytes and
// for bytes that are no text (the way `ls` quotes names).
QString quotedName(std::string_view bytes);
QString quotedName(const QString &nameText); // a name as nameText holds it
// The same as the bytes that reach the terminal: terminalBytes(quotedName(bytes)).
QByteArray quotedNameBytes(std::string_view bytes);
void appendQuotedName(QByteArray &quoted, std::string_view bytes); // quotedNameBytes(bytes) added at its end

// Text for the terminal, as bytes: every control byte and every byte that is no text is
// written as an escape (\033, \n, \351) in place; lineBreaks keeps '\n' as the text's own
// line breaks.
QByteArray terminalBytes(const QString &text, bool lineBreaks = true);

// A path as the system shows it: with '\\' on Windows, as typed elsewhere.
QString shownPath(const QString &path);

// A count as people read it: 9,999.
QString groupedCount(qint64 count);

// Writes the bytes to stream at once (no buffer holds them). The first write to standard
// output or to standard error that fails is remembered with its cause: what was to be shown
// and never reached its reader makes no success.
void writeBytes(std::FILE *stream, const char *data, std::size_t size);
inline void writeBytes(std::FILE *stream, const QByteArray &bytes)
{
    writeBytes(stream, bytes.constData(), std::size_t(bytes.size()));
}

// The cause (an errno value) of the first failed write to stream, 0 while none failed.
// Known for stdout and stderr only.
int writeFailure(std::FILE *stream);
