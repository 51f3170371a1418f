#pragma once

// What the undo's calls on Windows share: paths as the system takes them, an entry's status
// read through a handle of its own. Internal to src/platform/windows/.

#include "platform/restore.h"
#include "platform/windows/win32util.h"

#include <string>

namespace platform::restorewin {

using win32::Handle;
using win32::systemMessage;
using win32::toUtf8;
using win32::toWide;

inline constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

inline bool isSeparator(char c) { return c == '/' || c == '\\'; }

inline std::string joined(const std::string &folder, const std::string &name)
{
    return !folder.empty() && isSeparator(folder.back()) ? folder + name : folder + '\\' + name;
}

inline std::wstring widePath(const std::string &path)
{
    std::wstring wide;
    return toWide(path, wide) ? wide : std::wstring();
}

inline std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

inline std::string nameOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline void setError(std::string *error, const std::string &what, const std::string &path, DWORD code)
{
    if (error)
        *error = what + " " + path + ": " + systemMessage(code);
}

// The entry at path itself (a link not followed, unless asked), with no more access than
// reading its attributes: a file another program holds open is still seen.
inline HANDLE openEntry(const std::wstring &path, bool followLink = false, DWORD access = FILE_READ_ATTRIBUTES,
                 DWORD share = ShareAll)
{
    return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

inline EntryStatus statusOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION &info)
{
    EntryStatus status;
    status.identity = win32::identityOf(info);
    status.changedNs = win32::changedNanoseconds(file);
    status.identity.changedNs = status.changedNs;
    status.links = info.nNumberOfLinks;
    status.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    status.regular = !status.link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return status;
}

// The text of a full path, drive or share included, up to its folders: "C:\", "\\server\share\".
inline std::size_t rootLength(const std::wstring &path)
{
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
        return 3;
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        const std::size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos || server == 2)
            return 0;
        const std::size_t share = path.find(L'\\', server + 1);
        return share == std::wstring::npos ? path.size() : share + 1;
    }
    return 0;
}

} // namespace platform::restorewin
