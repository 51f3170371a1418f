#pragma once

#include <QString>

#include <string>

// Removes space characters (only U+0020, not tabs or line breaks) from both ends: the
// run compares and trims exactly as the user sees the typed texts, so other white space
// stays. One rule for typed texts and for paths held as bytes.
namespace trimspaces {
template <typename Text>
Text trimmed(const Text &text)
{
    auto begin = decltype(text.size())(0);
    auto end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return Text(text.data() + begin, end - begin);
}
} // namespace trimspaces

inline QString trimSpaces(const QString &text) { return trimspaces::trimmed(text); }
inline std::string trimSpaces(const std::string &text) { return trimspaces::trimmed(text); }
