#include "platform/filesystem.h"
#include "platform/filenames.h"
#include "platform/windows/recyclebin_windows.h"
#include "platform/windows/win32util.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string_view>

namespace platform {

namespace {

constexpr DWORD NotOrdinary = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;

// UTF-8 to the system's wide form, with "/" turned into "\" because the shell's file
// operation does not accept forward slashes the way the other calls do. False for text
// that is not valid UTF-8, so a damaged name can never reach a different file.
bool toWide(const std::string &text, std::wstring &wide)
{
    wide.clear();
    if (text.empty())
        return true;
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
    for (wchar_t &c : wide) {
        if (c == L'/')
            c = L'\\';
    }
    return true;
}

std::string toUtf8(const wchar_t *wide)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(length - 1));
    return text;
}

std::string systemMessage(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer)
        text = toUtf8(buffer);
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        text = "System error " + std::to_string(code);
    return text;
}

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

bool endsWithSeparator(const std::wstring &path)
{
    return !path.empty() && path.back() == L'\\';
}

// How far a copy got; its reason goes beside it.
enum class CopyStep { Done, TargetExists, SameFile, Stopped, Failed };

class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : m_handle(handle) {}
    ~FindHandle()
    {
        if (valid())
            FindClose(m_handle);
    }
    FindHandle(const FindHandle &) = delete;
    FindHandle &operator=(const FindHandle &) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

class FileHandle {
public:
    explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~FileHandle()
    {
        if (valid())
            CloseHandle(m_handle);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    void reset(HANDLE handle)
    {
        if (valid())
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// 100-nanosecond steps from 1601 to 1970.
constexpr std::int64_t EpochDifference = 116444736000000000LL;

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    const std::int64_t written =
        (static_cast<std::int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
            (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
            (written - EpochDifference) * 100};
}

bool sameEntry(const FileIdentity &a, const FileIdentity &b) { return a.device == b.device && a.inode == b.inode; }

// The entry itself, a link not followed. No access rights asked for: only the identity is
// read, so a file another program holds open is still recognised.
bool entryInformation(const std::wstring &path, BY_HANDLE_FILE_INFORMATION &info, bool followLink = false)
{
    FileHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
    return file.valid() && GetFileInformationByHandle(file.get(), &info) != 0;
}

bool sameFile(const std::wstring &from, const std::wstring &to)
{
    BY_HANDLE_FILE_INFORMATION a {};
    BY_HANDLE_FILE_INFORMATION b {};
    return entryInformation(from, a, true) && entryInformation(to, b, true)
        && sameEntry(identityOf(a), identityOf(b));
}

// The program's meaning of read-only on this system: the read-only attribute of a file.
bool isReadOnlyFile(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0
        && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring wide(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// The copy's mark on its temporary is an alternate data stream; a file system without
// streams leaves the temporary unmarked, and a leftover of it is left alone.
void markTemporary(const std::wstring &temporary)
{
    FileHandle stream(CreateFileW((temporary + wide(TemporaryMarkStream)).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (stream.valid())
        WriteFile(stream.get(), TemporaryMarkValue.data(), static_cast<DWORD>(TemporaryMarkValue.size()), &written,
                  nullptr);
}

void unmarkTemporary(const std::wstring &temporary)
{
    DeleteFileW((temporary + wide(TemporaryMarkStream)).c_str());
}

bool carriesTemporaryMark(const std::wstring &path)
{
    FileHandle stream(CreateFileW((path + wide(TemporaryMarkStream)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    char value[64];
    DWORD read = 0;
    return stream.valid() && ReadFile(stream.get(), value, sizeof value, &read, nullptr)
        && std::string_view(value, read) == TemporaryMarkValue;
}

std::wstring folderOf(const std::wstring &path)
{
    const std::size_t slash = path.find_last_of(L"\\");
    if (slash == std::wstring::npos) {
        // "C:name" is relative to drive C's current folder, not to the process's.
        if (path.size() >= 2 && path[1] == L':')
            return path.substr(0, 2);
        return {};
    }
    return path.substr(0, slash + 1);
}

// A candidate name beside the target; the copy's COPY_FILE_FAIL_IF_EXISTS makes sure it is
// no one else's.
std::wstring temporaryBeside(const std::wstring &target)
{
    return folderOf(target) + wide(randomTemporaryName());
}

void removeTemporary(const std::wstring &path)
{
    unmarkTemporary(path);
    // A copy of a read-only source is read-only too and would refuse to go.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

// The most the system's copy takes in one chunk, and so the longest file whose copy has
// nothing between chunks to be stopped at.
constexpr std::uint64_t CopyChunkBytes = 1024 * 1024;

struct CopyProgress {
    const KeepGoing *keepGoing = nullptr;
    const std::wstring *temporary = nullptr;
    bool hidden = false;
    bool stopped = false;
    std::exception_ptr failure;
};

DWORD CALLBACK copyProgress(LARGE_INTEGER total, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                            DWORD, HANDLE, HANDLE destination, LPVOID data)
{
    auto *progress = static_cast<CopyProgress *>(data);
    if (!progress->hidden) {
        // Hidden while it is written, so a copy cut short by a crash stays out of every
        // listing the run makes.
        progress->hidden = true;
        FILE_BASIC_INFO info {};
        if (GetFileInformationByHandleEx(destination, FileBasicInfo, &info, sizeof info)) {
            info.FileAttributes |= FILE_ATTRIBUTE_HIDDEN;
            SetFileInformationByHandle(destination, FileBasicInfo, &info, sizeof info);
        }
        // Before any data: a copy cut short from here on leaves a temporary the next run
        // can tell for its own.
        markTemporary(*progress->temporary);
    }
    // Asked between chunks only, as on every system: a copy that is whole before its first
    // chunk ends, or after its last, is never abandoned.
    if (!*progress->keepGoing || transferred.QuadPart <= 0 || transferred.QuadPart >= total.QuadPart)
        return PROGRESS_CONTINUE;
    // An exception must not unwind through the system's copy loop; it is raised again
    // once the copy has been abandoned and its leftovers removed.
    try {
        if ((*progress->keepGoing)())
            return PROGRESS_CONTINUE;
    } catch (...) {
        progress->failure = std::current_exception();
    }
    progress->stopped = true;
    return PROGRESS_CANCEL;
}

class WindowsFileSystem final : public FileSystem {
public:
    bool listFiles(const std::string &folder, std::vector<std::string> &names,
                   std::vector<std::string> *links) override
    {
        names.clear();
        if (links)
            links->clear();
        std::wstring pattern;
        if (!toWide(folder, pattern) || pattern.empty())
            return false;
        if (!endsWithSeparator(pattern))
            pattern += L'\\';
        pattern += L'*';

        WIN32_FIND_DATAW data;
        FindHandle find(FindFirstFileW(pattern.c_str(), &data));
        if (!find.valid())
            return GetLastError() == ERROR_FILE_NOT_FOUND; // an empty drive root has not even "."
        const std::wstring prefix = pattern.substr(0, pattern.size() - 1);
        do {
            if ((data.dwFileAttributes & NotOrdinary) != 0)
                continue;
            const std::string name = toUtf8(data.cFileName);
            if (isTemporaryName(name))
                continue;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                // A link is listed when it leads to a file, as the file it stands for.
                BY_HANDLE_FILE_INFORMATION info {};
                if (!entryInformation(prefix + data.cFileName, info, true)
                    || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                    continue;
                if (links)
                    links->push_back(name);
            }
            names.push_back(name);
        } while (FindNextFileW(find.get(), &data));
        return GetLastError() == ERROR_NO_MORE_FILES;
    }

    bool readAttributes(const std::string &path, std::uint32_t &attributes, FileIdentity *identity) override
    {
        std::wstring wide;
        if (!toWide(path, wide) || wide.empty())
            return false;
        const DWORD value = GetFileAttributesW(wide.c_str());
        if (value == INVALID_FILE_ATTRIBUTES)
            return false;
        if (identity) {
            BY_HANDLE_FILE_INFORMATION info {};
            if (!entryInformation(wide, info))
                return false;
            *identity = identityOf(info);
        }
        attributes = value;
        return true;
    }

    bool anyFileMatches(const std::string &path) override
    {
        std::wstring pattern;
        if (!toWide(path, pattern) || pattern.empty())
            return false;
        if (endsWithSeparator(pattern))
            pattern += L'*';

        WIN32_FIND_DATAW data;
        FindHandle find(FindFirstFileW(pattern.c_str(), &data));
        if (!find.valid())
            return false;
        do {
            if ((data.dwFileAttributes & NotOrdinary) == 0)
                return true;
        } while (FindNextFileW(find.get(), &data));
        return false;
    }

    EntryKind entryAt(const std::string &path) override
    {
        std::wstring wide;
        if (!toWide(path, wide) || wide.empty())
            return EntryKind::Unknown;
        const DWORD value = GetFileAttributesW(wide.c_str());
        if (value == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::None
                                                                                  : EntryKind::Unknown;
        }
        if ((value & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return EntryKind::Other;
        if ((value & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return EntryKind::Folder;
        return (value & FILE_ATTRIBUTE_READONLY) != 0 ? EntryKind::ReadOnlyFile : EntryKind::File;
    }

    CopyOutcome copyFile(const std::string &from, const std::string &to, CopyMode mode, const KeepGoing &keepGoing,
                         const FileIdentity *listed) override
    {
        std::string reason;
        CopyRecord record;
        CopyFailure kind = CopyFailure::Failed;
        switch (copyInto(from, to, mode, keepGoing, &reason, &record, listed)) {
        case CopyStep::Done:
            return record;
        case CopyStep::TargetExists:
            kind = CopyFailure::TargetExists;
            break;
        case CopyStep::SameFile:
            kind = CopyFailure::SameFile;
            break;
        case CopyStep::Stopped:
            kind = CopyFailure::Stopped;
            break;
        case CopyStep::Failed:
            break;
        }
        return unexpected(CopyError{kind, std::move(reason), 0});
    }

private:
    CopyStep copyInto(const std::string &from, const std::string &to, CopyMode mode, const KeepGoing &keepGoing,
                      std::string *error, CopyRecord *record, const FileIdentity *listed)
    {
        std::wstring source;
        std::wstring target;
        if (!toWide(from, source) || !toWide(to, target) || source.empty() || target.empty()) {
            setError(error, "The file name is not valid UTF-8 text");
            return CopyStep::Failed;
        }
        if (sameFile(source, target)) {
            setError(error, "Source and target are the same file");
            return CopyStep::SameFile;
        }

        // The source is held open for the whole copy, shared for reading only: no one can
        // write to it, shorten it, rename it or put something else at its name meanwhile.
        // A link is held itself, and followed only when it is the one that was listed.
        FileHandle entry(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION entryInfo {};
        if (!entry.valid() || !GetFileInformationByHandle(entry.get(), &entryInfo)) {
            setError(error, systemMessage(GetLastError()));
            return CopyStep::Failed;
        }
        const bool isLink = (entryInfo.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (isLink ? !listed || identityOf(entryInfo) != *listed
                   : listed && !sameEntry(identityOf(entryInfo), *listed)) {
            setError(error, from + (isLink ? ": is a link that was not listed" : ": is no longer the file that was listed"));
            return CopyStep::Failed;
        }
        FileHandle destination;
        BY_HANDLE_FILE_INFORMATION sourceInfo = entryInfo;
        if (isLink) {
            destination.reset(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                          nullptr));
            if (!destination.valid() || !GetFileInformationByHandle(destination.get(), &sourceInfo)) {
                setError(error, systemMessage(GetLastError()));
                return CopyStep::Failed;
            }
        }
        if (mode == CopyMode::Replace && isReadOnlyFile(target)) {
            setError(error, to + ": is read-only");
            return CopyStep::Failed;
        }
        // Saves copying a large file only to find its name taken; the publishing move
        // below is what holds against a file appearing in the meantime.
        if (mode == CopyMode::NoClobber && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            setError(error, systemMessage(ERROR_FILE_EXISTS));
            return CopyStep::TargetExists;
        }

        // A file longer than one chunk is asked once before its first as well: some systems'
        // copy (Wine's) reports no chunks at all, and a long copy must still be stoppable.
        // A shorter one is copied whole, as its copy has no chunks to stop between.
        const std::uint64_t sourceSize = (std::uint64_t(sourceInfo.nFileSizeHigh) << 32) | sourceInfo.nFileSizeLow;
        if (sourceSize > CopyChunkBytes && keepGoing && !keepGoing()) {
            setError(error, "The copy was stopped");
            return CopyStep::Stopped;
        }

        std::wstring temporary;
        CopyProgress progress;
        progress.keepGoing = &keepGoing;
        progress.temporary = &temporary;
        BOOL cancel = FALSE;
        bool copied = false;
        DWORD code = ERROR_FILE_EXISTS;
        for (int attempt = 0; attempt < 16 && !copied && code == ERROR_FILE_EXISTS; ++attempt) {
            temporary = temporaryBeside(target);
            copied = CopyFileExW(source.c_str(), temporary.c_str(), copyProgress, &progress, &cancel,
                                 COPY_FILE_FAIL_IF_EXISTS)
                != 0;
            if (!copied)
                code = GetLastError();
        }
        if (!copied) {
            // The system removes its half-written copy on cancel; this covers a failure
            // that left one behind.
            if (code != ERROR_FILE_EXISTS)
                removeTemporary(temporary);
            if (progress.failure)
                std::rethrow_exception(progress.failure);
            if (progress.stopped || code == ERROR_REQUEST_ABORTED) {
                setError(error, "The copy was stopped");
                return CopyStep::Stopped;
            }
            setError(error, systemMessage(code));
            return CopyStep::Failed;
        }

        // The copy carries the source's attributes; it leaves the hidden state of its
        // writing behind before it takes the target's name.
        const DWORD sourceAttributes = GetFileAttributesW(source.c_str());
        if (sourceAttributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW(temporary.c_str(), sourceAttributes);
        else
            SetFileAttributesW(temporary.c_str(), GetFileAttributesW(temporary.c_str()) & ~FILE_ATTRIBUTE_HIDDEN);

        // Nothing can change the held source, so a copy of another size means it was not
        // read whole.
        BY_HANDLE_FILE_INFORMATION copyInfo {};
        if (!entryInformation(temporary, copyInfo) || identityOf(copyInfo).size != identityOf(sourceInfo).size) {
            removeTemporary(temporary);
            setError(error, from + ": was not read whole");
            return CopyStep::Failed;
        }
        if (mode == CopyMode::Replace && isReadOnlyFile(target)) {
            removeTemporary(temporary);
            setError(error, to + ": is read-only");
            return CopyStep::Failed;
        }
        // Published without the mark; a stop in the moment before the move leaves an
        // unmarked leftover, which is left alone.
        unmarkTemporary(temporary);
        const DWORD flags = mode == CopyMode::Replace ? MOVEFILE_REPLACE_EXISTING : 0;
        if (!MoveFileExW(temporary.c_str(), target.c_str(), flags)) {
            const DWORD moveCode = GetLastError();
            removeTemporary(temporary);
            setError(error, systemMessage(moveCode));
            if (mode == CopyMode::NoClobber && (moveCode == ERROR_FILE_EXISTS || moveCode == ERROR_ALREADY_EXISTS))
                return CopyStep::TargetExists;
            return CopyStep::Failed;
        }
        if (record) {
            *record = {identityOf(sourceInfo), identityOf(copyInfo)};
            // Its change time as published, which the undo holds it to before it removes it.
            FileHandle published(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            BY_HANDLE_FILE_INFORMATION publishedInfo {};
            if (published.valid() && GetFileInformationByHandle(published.get(), &publishedInfo)
                && sameEntry(identityOf(publishedInfo), record->copy))
                record->copyChangedNs = win32::changedNanoseconds(published.get());
        }
        return CopyStep::Done;
    }

public:

    bool moveToTrash(const std::string &path, const FileIdentity *expected, std::string *trashedAs,
                     std::string *failure) override
    {
        std::wstring from;
        if (!toWide(path, from) || from.empty())
            return false;
        // The bin tells no name of what it takes: its item is the one from this path that was
        // not there before.
        std::vector<win32::RecycledItem> before;
        const bool binRead = trashedAs && win32::recycledFrom(from, before);
        if (expected) {
            BY_HANDLE_FILE_INFORMATION info {};
            if (!entryInformation(from, info) || identityOf(info) != *expected)
                return false;
        }
        // The shell expands wildcards in its list of names, and a name of one file never
        // holds them: such a path would send a whole group of files away.
        if (from.find_first_of(L"*?") != std::wstring::npos)
            return false;
        from.push_back(L'\0'); // the list of names ends with an empty one

        SHFILEOPSTRUCTW operation {};
        operation.hwnd = nullptr;
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        operation.pTo = nullptr;
        operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING;
        const int result = SHFileOperationW(&operation);
        if (result != 0 || operation.fAnyOperationsAborted) {
            if (failure)
                *failure = path + ": the recycle bin did not take it (shell error " + std::to_string(result) + ")";
            return false;
        }
        std::vector<win32::RecycledItem> after;
        if (binRead && win32::recycledFrom(from.substr(0, from.size() - 1), after)) {
            for (const win32::RecycledItem &item : after) {
                const bool old = std::any_of(before.begin(), before.end(),
                                             [&](const win32::RecycledItem &seen) { return seen.key == item.key; });
                if (!old) {
                    *trashedAs = std::string(win32::RecycleBinFolder) + '/' + win32::toUtf8(item.key);
                    break;
                }
            }
        }
        return true;
    }

    bool removeLeftoverTemporaries(const std::string &folder) override
    {
        std::wstring pattern;
        if (!toWide(folder, pattern) || pattern.empty())
            return false;
        if (!endsWithSeparator(pattern))
            pattern += L'\\';
        const std::wstring prefix = pattern;
        pattern += wide(TemporaryPrefix);
        pattern += L'*';

        std::vector<std::wstring> leftovers;
        {
            WIN32_FIND_DATAW data;
            FindHandle find(FindFirstFileW(pattern.c_str(), &data));
            if (!find.valid()) {
                const DWORD code = GetLastError();
                return code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES;
            }
            do {
                // A folder or a link of that name is no copy of ours.
                if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0
                    && isTemporaryName(toUtf8(data.cFileName)))
                    leftovers.push_back(prefix + data.cFileName);
            } while (FindNextFileW(find.get(), &data));
            if (GetLastError() != ERROR_NO_MORE_FILES)
                return false;
        }
        for (const std::wstring &path : leftovers) {
            if (!carriesTemporaryMark(path))
                continue;
            // The mark goes first, so that what lands in the recycle bin is only the data;
            // a copy of a read-only source is read-only too, which the shell would refuse.
            unmarkTemporary(path);
            SetFileAttributesW(path.c_str(), GetFileAttributesW(path.c_str()) & ~FILE_ATTRIBUTE_READONLY);
            moveToTrash(toUtf8(path.c_str()), nullptr, nullptr, nullptr);
        }
        return true;
    }
};

} // namespace

std::unique_ptr<FileSystem> makeNativeFileSystem()
{
    return std::make_unique<WindowsFileSystem>();
}

} // namespace platform
