#pragma once

// What the journal's writer and its reader agree on.

#include <QFile>
#include <QString>

#include <string>
#include <string_view>

namespace journalformat {

// The first line of a journal this release writes.
inline constexpr std::string_view Version2 = "quillet-journal 2";

inline std::string withSeparator(std::string folder)
{
    if (!folder.empty() && !folder.ends_with('/'))
        folder += '/';
    return folder;
}

inline std::string bytes(const QString &path) { return QFile::encodeName(path).toStdString(); }

} // namespace journalformat
