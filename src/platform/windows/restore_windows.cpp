#include "platform/restore.h"
#include "platform/windows/restorebasics_windows.h"

#include "platform/windows/recyclebin_windows.h"
#include "platform/windows/win32util.h"

#include <shellapi.h>
#include <winioctl.h>

#include <fcntl.h>
#include <io.h>

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

using namespace restorewin;


bool isPlainName(const std::string &name)
{
    // A colon names a stream of a file, not a file.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos
        && name.find('\0') == std::string::npos;
}

bool statusIn(const std::string &folder, const std::string &name, EntryStatus &status, bool followLink)
{
    if (!isPlainName(name))
        return false;
    const std::wstring path = widePath(joined(folder, name));
    const Handle entry(path.empty() ? INVALID_HANDLE_VALUE : openEntry(path, followLink));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!entry.valid() || !GetFileInformationByHandle(entry.get(), &info))
        return false;
    const EntryStatus now = statusOf(entry.get(), info);
    if (!now.regular && (followLink || !now.link))
        return false;
    status = now;
    return true;
}

bool entryExists(const std::string &folder, const std::string &name)
{
    if (!isPlainName(name))
        return false;
    const std::wstring path = widePath(joined(folder, name));
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool sameContent(const std::string &source, const std::string &folder, const std::string &name)
{
    if (!isPlainName(name))
        return false;
    const std::wstring first = widePath(source);
    const std::wstring second = widePath(joined(folder, name));
    if (first.empty() || second.empty())
        return false;
    const Handle a(openEntry(first, true, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE));
    const Handle b(openEntry(second, false, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE));
    BY_HANDLE_FILE_INFORMATION one {}, two {};
    if (!a.valid() || !b.valid() || !GetFileInformationByHandle(a.get(), &one)
        || !GetFileInformationByHandle(b.get(), &two))
        return false;
    const EntryStatus left = statusOf(a.get(), one), right = statusOf(b.get(), two);
    if (!left.regular || !right.regular || left.identity.size != right.identity.size)
        return false;
    std::string x(1 << 16, '\0'), y(1 << 16, '\0');
    for (;;) {
        DWORD got = 0, other = 0;
        if (!ReadFile(a.get(), x.data(), DWORD(x.size()), &got, nullptr))
            return false;
        DWORD filled = 0;
        while (filled < got) {
            if (!ReadFile(b.get(), y.data() + filled, got - filled, &other, nullptr) || other == 0)
                return false;
            filled += other;
        }
        if (got == 0) {
            char extra;
            return ReadFile(b.get(), &extra, 1, &other, nullptr) && other == 0;
        }
        if (x.compare(0, got, y, 0, got) != 0)
            return false;
    }
}

RemoveResult removeIfUnchanged(const std::string &folder, const std::string &name, const EntryStatus &expected,
                               std::string *error)
{
    if (!isPlainName(name))
        return RemoveResult::Changed;
    const std::string path = joined(folder, name);
    std::wstring wide = widePath(path);
    if (wide.empty())
        return RemoveResult::Changed;
    // Held open for reading while it is looked at and sent away: no one can write to it
    // meanwhile, and it can still be moved.
    const Handle entry(openEntry(wide, false, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE));
    if (!entry.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return RemoveResult::Gone;
        if (code == ERROR_SHARING_VIOLATION)
            return RemoveResult::Changed; // another program writes to it now
        setError(error, "cannot read", path, code);
        return RemoveResult::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(entry.get(), &info)) {
        setError(error, "cannot read", path, GetLastError());
        return RemoveResult::Failed;
    }
    const EntryStatus now = statusOf(entry.get(), info);
    if (!now.regular || now.links != 1 || now.identity != expected.identity || expected.changedNs == 0
        || now.changedNs != expected.changedNs)
        return RemoveResult::Changed;
    // To the recycle bin, as every file the program removes; where the disk has none, the
    // copy, which is no file's only instance, goes for good.
    wide.push_back(L'\0');
    SHFILEOPSTRUCTW operation {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = wide.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    const int result = SHFileOperationW(&operation);
    wide.pop_back();
    (void)result;
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES)
        return RemoveResult::Removed;
    // Only through a handle of the very file looked at: another one put at its name since
    // stays.
    const Handle doomed(openEntry(wide, false, DELETE | FILE_READ_ATTRIBUTES, ShareAll));
    BY_HANDLE_FILE_INFORMATION doomedInfo {};
    if (!doomed.valid() || !GetFileInformationByHandle(doomed.get(), &doomedInfo)) {
        setError(error, "cannot remove", path, GetLastError());
        return RemoveResult::Failed;
    }
    if (!(win32::identityOf(doomedInfo) == now.identity))
        return RemoveResult::Changed;
    FILE_DISPOSITION_INFO disposition {};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(doomed.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        setError(error, "cannot remove", path, GetLastError());
        return RemoveResult::Failed;
    }
    return RemoveResult::Removed;
}

MoveBackResult moveNoReplace(const std::string &fromFolder, const std::string &fromName, const std::string &toFolder,
                             const std::string &toName, std::string *error)
{
    const std::string to = joined(toFolder, toName);
    if (!isPlainName(fromName) || !isPlainName(toName)) {
        if (error)
            *error = "not a plain name";
        return MoveBackResult::Failed;
    }
    const std::wstring source = widePath(joined(fromFolder, fromName));
    const std::wstring target = widePath(to);
    if (source.empty() || target.empty()) {
        if (error)
            *error = "the name is not valid UTF-8 text";
        return MoveBackResult::Failed;
    }
    // Without MOVEFILE_REPLACE_EXISTING a taken name fails the move; to another disk it is a
    // whole copy, and the source goes only once the copy stands.
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        return MoveBackResult::Moved;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return MoveBackResult::Taken;
    if (code == ERROR_FILE_NOT_FOUND)
        return MoveBackResult::Gone;
    setError(error, "cannot move back", to, code);
    return MoveBackResult::Failed;
}

bool removeEntry(const std::string &folder, const std::string &name)
{
    if (!isPlainName(name))
        return false;
    const std::wstring path = widePath(joined(folder, name));
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0
        && DeleteFileW(path.c_str());
}

bool listNames(const std::string &folder, std::vector<std::string> &names)
{
    std::wstring pattern = widePath(folder);
    if (pattern.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(pattern.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
        || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    if (pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(toUtf8(name));
    } while (FindNextFileW(find, &data));
    const bool read = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(find);
    return read;
}

bool readEntry(const std::string &folder, const std::string &name, std::string &content, std::size_t limit)
{
    if (!isPlainName(name))
        return false;
    const std::wstring path = widePath(joined(folder, name));
    const Handle file(path.empty() ? INVALID_HANDLE_VALUE
                                   : openEntry(path, false, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info) || !statusOf(file.get(), info).regular)
        return false;
    content.clear();
    char buffer[1 << 16];
    while (content.size() < limit) {
        DWORD got = 0;
        const DWORD want = DWORD(std::min<std::size_t>(sizeof buffer, limit - content.size()));
        if (!ReadFile(file.get(), buffer, want, &got, nullptr))
            return false;
        if (got == 0)
            break;
        content.append(buffer, got);
    }
    return true;
}

// The desktop's trash folders are no part of Windows: the recycle bin is reached through
// the calls of its own below.
bool isTrashFolder(const std::string &) { return false; }


// Whether the reparse point at path is where another volume is mounted rather than a link: a
// mount point whose target is a volume (\??\Volume{...}\), not a path as a junction's
// is; where the system gives no reparse data (wine, for the mount points of the Unix side), a
// folder that is itself the root of its volume.
bool isVolumeMountPoint(const std::wstring &path)
{
    struct ReparseData {
        DWORD tag;
        WORD dataLength;
        WORD reserved;
        WORD substituteOffset;
        WORD substituteLength;
        WORD printOffset;
        WORD printLength;
        WCHAR names[1];
    };
    const Handle entry(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!entry.valid())
        return false;
    alignas(ReparseData) char buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD got = 0;
    if (DeviceIoControl(entry.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &got, nullptr)) {
        const auto *data = reinterpret_cast<const ReparseData *>(buffer);
        if (data->tag != IO_REPARSE_TAG_MOUNT_POINT || got < offsetof(ReparseData, names))
            return false;
        const std::wstring_view target(data->names + data->substituteOffset / sizeof(WCHAR),
                                       data->substituteLength / sizeof(WCHAR));
        return target.starts_with(L"\\??\\Volume{");
    }
    if (GetLastError() != ERROR_NOT_A_REPARSE_POINT)
        return false;
    wchar_t volume[MAX_PATH + 1];
    if (!GetVolumePathNameW(path.c_str(), volume, MAX_PATH + 1))
        return false;
    std::wstring root(volume);
    while (root.size() > 3 && root.ends_with(L'\\'))
        root.pop_back();
    return CompareStringOrdinal(root.c_str(), int(root.size()), path.c_str(), int(path.size()), TRUE) == CSTR_EQUAL;
}

bool folderIdentity(const std::string &path, FolderIdentity &identity)
{
    const std::wstring wide = widePath(path);
    const Handle dir(wide.empty() ? INVALID_HANDLE_VALUE : openEntry(wide, true));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!dir.valid() || !GetFileInformationByHandle(dir.get(), &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    const FileIdentity file = win32::identityOf(info);
    identity.device = file.device;
    identity.inode = file.inode;
    return true;
}

std::string folderReachedAsItWas(const std::string &path, const FolderIdentity *expected, std::string *)
{
    std::wstring wide = widePath(path);
    const std::size_t root = rootLength(wide);
    if (root == 0)
        return "is no full path";
    // One step at a time from the drive or share, none of them through a link (a symbolic
    // link or a junction: any reparse point but where a volume is mounted).
    std::size_t start = root;
    while (start < wide.size()) {
        std::size_t end = wide.find(L'\\', start);
        if (end == std::wstring::npos)
            end = wide.size();
        const std::wstring part = wide.substr(start, end - start);
        const std::wstring walked = wide.substr(0, end);
        start = end + 1;
        if (part.empty() || part == L".")
            continue;
        if (part == L"..")
            return "is named through ..";
        const DWORD attributes = GetFileAttributesW(walked.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD code = GetLastError();
            return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                     ? std::string("is gone")
                     : "cannot be reached: " + systemMessage(code);
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !isVolumeMountPoint(walked))
            return "is reached through the symbolic link " + toUtf8(walked);
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return end >= wide.size() - 1 ? std::string("is no folder") : toUtf8(walked) + " is no folder";
    }
    FolderIdentity now;
    if (!folderIdentity(path, now))
        return "cannot be reached: " + systemMessage(GetLastError());
    if (expected && !(now == *expected))
        return "is another folder than the run's";
    return std::string();
}

bool isRecycledItem(const std::string &trashedAs)
{
    return trashedAs.size() > win32::RecycleBinFolder.size() + 1 && trashedAs.starts_with(win32::RecycleBinFolder)
        && trashedAs[win32::RecycleBinFolder.size()] == '/';
}

namespace {

bool recycledItemOf(const std::string &trashedAs, win32::RecycledItem &item)
{
    std::wstring key;
    return isRecycledItem(trashedAs) && toWide(trashedAs.substr(win32::RecycleBinFolder.size() + 1), key)
        && win32::findRecycled(key, item);
}

} // namespace

bool recycledItemHolds(const std::string &trashedAs, const std::string &path, const FileIdentity &original)
{
    win32::RecycledItem item;
    std::wstring wanted;
    if (!recycledItemOf(trashedAs, item) || !toWide(path, wanted)
        || CompareStringOrdinal(item.originalPath.c_str(), int(item.originalPath.size()), wanted.c_str(),
                                int(wanted.size()), TRUE)
               != CSTR_EQUAL)
        return false;
    // Where the bin keeps the item as a file, it is held to being the very file; a bin that
    // tells no more than where an item came from (wine's) is taken at its word.
    if (item.fileSystemPath.empty())
        return true;
    EntryStatus status;
    const std::string data = toUtf8(item.fileSystemPath);
    return statusIn(folderOf(data), nameOf(data), status) && status.identity == original;
}

std::string recycledItemFrom(const std::string &path, const FileIdentity &original)
{
    std::wstring wide;
    std::vector<win32::RecycledItem> items;
    if (!toWide(path, wide) || !win32::recycledFrom(wide, items))
        return std::string();
    std::string found;
    int candidates = 0;
    for (const win32::RecycledItem &item : items) {
        const std::string trashedAs = std::string(win32::RecycleBinFolder) + '/' + toUtf8(item.key);
        if (item.fileSystemPath.empty() || recycledItemHolds(trashedAs, path, original)) {
            found = trashedAs;
            ++candidates;
        }
    }
    return candidates == 1 ? found : std::string();
}

MoveBackResult restoreRecycledItem(const std::string &trashedAs, const std::string &folder, const std::string &name,
                                   std::string *error)
{
    win32::RecycledItem item;
    if (!isPlainName(name)) {
        if (error)
            *error = "not a plain name";
        return MoveBackResult::Failed;
    }
    if (!recycledItemOf(trashedAs, item))
        return MoveBackResult::Gone;
    switch (win32::putBack(item, widePath(joined(folder, name)), error)) {
    case win32::PutBack::Done: return MoveBackResult::Moved;
    case win32::PutBack::Taken: return MoveBackResult::Taken;
    case win32::PutBack::Gone: return MoveBackResult::Gone;
    case win32::PutBack::Failed: break;
    }
    return MoveBackResult::Failed;
}

} // namespace platform
