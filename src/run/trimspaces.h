#pragma once

#include <QString>

// Removes space characters (only U+0020, not tabs or line breaks) from both ends: the
// run compares and trims exactly as the user sees the boxes, so other white space stays.
inline QString TrimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.sliced(begin, end - begin);
}
