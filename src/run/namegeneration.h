#pragma once

#include "renameoptions.h"

#include <QString>
#include <QtGlobal>

#include <string>

// Width class of the sequence numbers for a run of fileCount files: 0 up to 99 files,
// 1 up to 999, 2 beyond.
quint8 digitClassFor(qint32 fileCount);

// Digits of the sequence number, zero-padded to the width the run allows: 2, 3 or 4 by
// digitClass with limitZeros, otherwise 5. Longer numbers are left as they are.
QString numberTextFor(qint32 sequenceNumber, quint8 digitClass, bool limitZeros);

// Prefix + number, with spaces trimmed from the whole (a prefix's trailing space stays
// between prefix and number).
QString newBaseNameFor(const QString &filePrefix, const QString &numberText);

// Extension of the new name, with its dot, as formed from the listed name (letter case
// kept): the last dot wins, and a name without a dot has none.
QString newExtensionFor(const QString &listedName, ExtensionMode mode, const QString &extensionText);

// The same extension as bytes, lower-cased, for the name the copy is written under. Works
// on the listed name's bytes so that a name that is not valid UTF-8 keeps its bytes.
std::string copyExtensionFor(const std::string &listedName, ExtensionMode mode, const QString &extensionText);

// The replacement extension as typed, with every "." removed, then spaces trimmed: ".txt" gives "txt".
QString cleanExtensionText(const QString &text);

// A text that goes into every new name (prefix, replacement extension) must not hold a
// path separator, a NUL or (on Windows) a drive or stream colon or a wildcard, or the copies
// would land outside the To folder (or under another name than shown). The rule is the
// platform's.
bool namePartIsSafe(const QString &text);

// The new name is one file name inside the To folder, not "." or "..", by the platform's rule.
bool isOneFileName(const std::string &name);
