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
#ifdef _WIN32
    // A folder the system names, resolved or typed, may end in its own separator.
    if (folder.ends_with('\\'))
        return folder;
#endif
    if (!folder.empty() && !folder.ends_with('/'))
        folder += '/';
    return folder;
}

inline std::string bytes(const QString &path) { return QFile::encodeName(path).toStdString(); }

} // namespace journalformat
