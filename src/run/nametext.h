#pragma once

#include <QString>

#include <string>
#include <string_view>

// Names on disk and in a command's arguments are bytes, not always UTF-8. Where such a name
// has to pass through a QString, it does so without loss: UTF-8 is decoded as usual and a
// byte that is not part of valid UTF-8 becomes the lone low surrogate U+DC00 + byte, which
// no valid text holds; encoding turns it back into that byte. Valid UTF-8 and valid text
// convert exactly as QString's own UTF-8 conversions do.
QString nameText(std::string_view bytes);
std::string nameBytes(const QString &text);

// The escaped byte of a lone surrogate that nameText made, or -1.
inline int escapedByte(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF ? int(unit - 0xDC00) : -1; }

// The length of the valid UTF-8 sequence that starts bytes (no overlong forms, no
// surrogates), or 0.
std::size_t validUtf8Sequence(std::string_view bytes);

// No byte of the name is beyond ASCII: its text and its bytes are then the same, one to one.
bool isAsciiName(std::string_view bytes);
