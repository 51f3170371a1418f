#include "platform/filesystem.h"
#include "platform/cleanup.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <iterator>
#include <random>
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

struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
};

bool fileIdentity(const std::wstring &path, FileIdentity &identity)
{
    // No access rights asked for: only the identity is read, so a file another program
    // holds open is still recognised.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!ok)
        return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

bool sameFile(const std::wstring &from, const std::wstring &to)
{
    FileIdentity a;
    FileIdentity b;
    return fileIdentity(from, a) && fileIdentity(to, b) && a.volume == b.volume
        && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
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

// Leftovers of a copy cut short by a crash carry this prefix and six letters or digits,
// the same on every platform, so they can be told from the user's own files.
constexpr std::wstring_view TemporaryPrefix = L".quillet-tmp-";
constexpr std::size_t TemporarySuffixLength = 6;

bool isTemporaryName(std::wstring_view name)
{
    if (name.size() != TemporaryPrefix.size() + TemporarySuffixLength
        || name.substr(0, TemporaryPrefix.size()) != TemporaryPrefix)
        return false;
    for (const wchar_t c : name.substr(TemporaryPrefix.size())) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')))
            return false;
    }
    return true;
}

// A candidate name beside the target; the copy's COPY_FILE_FAIL_IF_EXISTS makes sure it is
// no one else's.
std::wstring temporaryBeside(const std::wstring &target)
{
    static constexpr wchar_t Letters[] = L"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    thread_local std::mt19937 random {std::random_device {}()};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(Letters) - 2);
    std::wstring name = folderOf(target) + std::wstring(TemporaryPrefix);
    for (std::size_t i = 0; i < TemporarySuffixLength; ++i)
        name += Letters[pick(random)];
    return name;
}

void removeTemporary(const std::wstring &path)
{
    // A copy of a read-only source is read-only too and would refuse to go.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

struct CopyProgress {
    const KeepGoing *keepGoing = nullptr;
    bool hidden = false;
    bool stopped = false;
    std::exception_ptr failure;
};

DWORD CALLBACK copyProgress(LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD,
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
    }
    if (!*progress->keepGoing)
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
    bool listFiles(const std::string &folder, std::vector<std::string> &names) override
    {
        names.clear();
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
        do {
            if ((data.dwFileAttributes & NotOrdinary) == 0)
                names.push_back(toUtf8(data.cFileName));
        } while (FindNextFileW(find.get(), &data));
        return GetLastError() == ERROR_NO_MORE_FILES;
    }

    bool readAttributes(const std::string &path, std::uint32_t &attributes) override
    {
        std::wstring wide;
        if (!toWide(path, wide) || wide.empty())
            return false;
        const DWORD value = GetFileAttributesW(wide.c_str());
        if (value == INVALID_FILE_ATTRIBUTES)
            return false;
        attributes = value;
        return true;
    }

    bool findFirstFile(const std::string &path) override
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

    CopyResult copyFile(const std::string &from, const std::string &to, CopyMode mode,
                        const KeepGoing &keepGoing, std::string *error, CopyRecord * = nullptr) override
    {
        std::wstring source;
        std::wstring target;
        if (!toWide(from, source) || !toWide(to, target) || source.empty() || target.empty()) {
            setError(error, "The file name is not valid UTF-8 text");
            return CopyResult::Failed;
        }
        if (sameFile(source, target)) {
            setError(error, "Source and target are the same file");
            return CopyResult::SameFile;
        }
        // Saves copying a large file only to find its name taken; the publishing move
        // below is what holds against a file appearing in the meantime.
        if (mode == CopyMode::NoClobber && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            setError(error, systemMessage(ERROR_FILE_EXISTS));
            return CopyResult::TargetExists;
        }

        // The system's copy may report no progress at all for a small file, so a stop
        // asked for before this file is honoured before anything is written.
        if (keepGoing && !keepGoing()) {
            setError(error, "The copy was stopped");
            return CopyResult::Stopped;
        }

        std::wstring temporary;
        CopyProgress progress;
        progress.keepGoing = &keepGoing;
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
                return CopyResult::Stopped;
            }
            setError(error, systemMessage(code));
            return CopyResult::Failed;
        }

        // The copy carries the source's attributes; it leaves the hidden state of its
        // writing behind before it takes the target's name.
        const DWORD sourceAttributes = GetFileAttributesW(source.c_str());
        if (sourceAttributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW(temporary.c_str(), sourceAttributes);
        else
            SetFileAttributesW(temporary.c_str(), GetFileAttributesW(temporary.c_str()) & ~FILE_ATTRIBUTE_HIDDEN);

        const DWORD flags = mode == CopyMode::Replace ? MOVEFILE_REPLACE_EXISTING : 0;
        if (!MoveFileExW(temporary.c_str(), target.c_str(), flags)) {
            const DWORD moveCode = GetLastError();
            removeTemporary(temporary);
            setError(error, systemMessage(moveCode));
            if (mode == CopyMode::NoClobber && (moveCode == ERROR_FILE_EXISTS || moveCode == ERROR_ALREADY_EXISTS))
                return CopyResult::TargetExists;
            return CopyResult::Failed;
        }
        return CopyResult::Ok;
    }

    bool moveToTrash(const std::string &path, const FileIdentity * = nullptr, std::string * = nullptr) override
    {
        std::wstring from;
        if (!toWide(path, from) || from.empty())
            return false;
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
        if (result != 0)
            return false;
        return !operation.fAnyOperationsAborted;
    }
};

} // namespace

std::unique_ptr<FileSystem> makeNativeFileSystem()
{
    return std::make_unique<WindowsFileSystem>();
}

bool removeLeftoverTemporaries(const std::string &folder)
{
    std::wstring pattern;
    if (!toWide(folder, pattern) || pattern.empty())
        return false;
    if (!endsWithSeparator(pattern))
        pattern += L'\\';
    const std::wstring prefix = pattern;
    pattern += TemporaryPrefix;
    pattern += L'*';

    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileW(pattern.c_str(), &data));
    if (!find.valid()) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES;
    }
    do {
        // A folder or a link of that name is no copy of ours.
        if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0
            && isTemporaryName(data.cFileName))
            removeTemporary(prefix + data.cFileName);
    } while (FindNextFileW(find.get(), &data));
    return GetLastError() == ERROR_NO_MORE_FILES;
}

} // namespace platform
