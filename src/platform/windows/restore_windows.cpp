#include "platform/restore.h"

#include "platform/windows/recyclebin_windows.h"
#include "platform/windows/win32util.h"

#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <winioctl.h>

#include <fcntl.h>
#include <io.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

namespace platform {

namespace {

using win32::Handle;
using win32::systemMessage;
using win32::toUtf8;
using win32::toWide;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string joined(const std::string &folder, const std::string &name)
{
    return !folder.empty() && isSeparator(folder.back()) ? folder + name : folder + '\\' + name;
}

std::wstring widePath(const std::string &path)
{
    std::wstring wide;
    return toWide(path, wide) ? wide : std::wstring();
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void setError(std::string *error, const std::string &what, const std::string &path, DWORD code)
{
    if (error)
        *error = what + " " + path + ": " + systemMessage(code);
}

// The entry at path itself (a link not followed, unless asked), with no more access than
// reading its attributes: a file another program holds open is still seen.
HANDLE openEntry(const std::wstring &path, bool followLink = false, DWORD access = FILE_READ_ATTRIBUTES,
                 DWORD share = ShareAll)
{
    return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

EntryStatus statusOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION &info)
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

// The user this process runs as, as its token names it.
class UserSid {
public:
    UserSid()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        m_buffer.resize(size);
        if (size == 0 || !GetTokenInformation(token, TokenUser, m_buffer.data(), size, &size))
            m_buffer.clear();
        CloseHandle(token);
    }
    PSID get() const
    {
        return m_buffer.empty() ? nullptr : reinterpret_cast<const TOKEN_USER *>(m_buffer.data())->User.Sid;
    }

private:
    std::string m_buffer;
};

const UserSid &currentUser()
{
    static const UserSid user;
    return user;
}

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return IsWellKnownSid(sid, type) != FALSE;
}

// Rights that let whoever holds them change what the state holds, or who may.
constexpr DWORD WriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC
                            | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The private state's rule in the terms of a security descriptor: owned by the user, and no
// one else granted any right to write, but the system itself and the administrators, who can
// take any file anyway (as root can on Linux).
PrivateState judgeSecurity(HANDLE file)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return PrivateState::Failed;
    PrivateState state = PrivateState::Ok;
    const PSID user = currentUser().get();
    if (!user || !owner || !EqualSid(owner, user)) {
        state = PrivateState::NotOwned;
    } else if (!dacl) {
        state = PrivateState::OpenToOthers; // no list at all grants everyone everything
    } else {
        for (DWORD i = 0; i < dacl->AceCount && state == PrivateState::Ok; ++i) {
            ACE_HEADER *ace = nullptr;
            if (!GetAce(dacl, i, reinterpret_cast<void **>(&ace)))
                continue;
            if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE || (ace->AceFlags & INHERIT_ONLY_ACE) != 0)
                continue;
            const auto *allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE *>(ace);
            const PSID sid = const_cast<DWORD *>(&allowed->SidStart);
            if ((allowed->Mask & WriteRights) == 0 || EqualSid(sid, user) || isWellKnown(sid, WinLocalSystemSid)
                || isWellKnown(sid, WinBuiltinAdministratorsSid))
                continue;
            state = PrivateState::OpenToOthers;
        }
    }
    LocalFree(descriptor);
    return state;
}

// Looks at the entry at path as private state of the kind asked for: no link, a folder or a
// regular file, the user's own and writable by no one else.
PrivateState judge(HANDLE entry, bool folder)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(entry, &info))
        return PrivateState::Failed;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return PrivateState::Link;
    if (((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return PrivateState::NotRegular;
    return judgeSecurity(entry);
}

PrivateState missingOr(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? PrivateState::Missing : PrivateState::Failed;
}

// Opens folder as a private folder, held so that it can be neither renamed nor removed
// while the handle lives.
HANDLE openPrivateFolder(const std::string &folder, PrivateState &state)
{
    const std::wstring path = widePath(folder);
    Handle dir(path.empty() ? INVALID_HANDLE_VALUE
                            : openEntry(path, false, FILE_READ_ATTRIBUTES | READ_CONTROL | FILE_LIST_DIRECTORY,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE));
    if (!dir.valid()) {
        state = path.empty() ? PrivateState::Failed : missingOr(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    state = judge(dir.get(), true);
    return state == PrivateState::Ok ? dir.release() : INVALID_HANDLE_VALUE;
}

// A security descriptor that grants the user alone every right (to what a folder holds as
// well) and takes nothing from the folder above.
class PrivateSecurity {
public:
    PrivateSecurity()
    {
        const PSID user = currentUser().get();
        if (!user)
            return;
        const DWORD sidLength = GetLengthSid(user);
        m_acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sidLength);
        PACL acl = reinterpret_cast<PACL>(m_acl.data());
        m_ready = InitializeAcl(acl, DWORD(m_acl.size()), ACL_REVISION)
               && AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                        FILE_ALL_ACCESS, user)
               && InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION)
               && SetSecurityDescriptorOwner(&m_descriptor, user, FALSE)
               && SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE)
               && SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.lpSecurityDescriptor = &m_descriptor;
        m_attributes.bInheritHandle = FALSE;
    }
    SECURITY_ATTRIBUTES *get() { return m_ready ? &m_attributes : nullptr; }

private:
    std::string m_acl;
    SECURITY_DESCRIPTOR m_descriptor {};
    SECURITY_ATTRIBUTES m_attributes {};
    bool m_ready = false;
};

// A descriptor of the C runtime for handle, which it then owns; -1 (and the handle closed)
// when none could be made.
int descriptorFor(HANDLE handle, int flags)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

// A new private file at path, open for writing, shared for reading and for a rename only.
HANDLE createPrivate(const std::wstring &path, PrivateSecurity &security)
{
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                       security.get(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string randomSuffix()
{
    static std::random_device random;
    return std::to_string(random());
}

std::string stateText(PrivateState state, const std::string &folder)
{
    switch (state) {
    case PrivateState::Link: return "its folder " + folder + " is a symbolic link";
    case PrivateState::NotRegular: return "its folder " + folder + " is not a folder";
    case PrivateState::NotOwned: return "its folder " + folder + " belongs to another user";
    case PrivateState::OpenToOthers: return "its folder " + folder + " can be written by other users";
    case PrivateState::Ok:
    case PrivateState::Missing:
    case PrivateState::Failed: break;
    }
    return "its folder " + folder + " cannot be made: " + systemMessage(GetLastError());
}

// The text of a full path, drive or share included, up to its folders: "C:\", "\\server\share\".
std::size_t rootLength(const std::wstring &path)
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

} // namespace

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

std::string userNumber()
{
    wchar_t *text = nullptr;
    const PSID user = currentUser().get();
    if (!user || !ConvertSidToStringSidW(user, &text))
        return std::string();
    const std::string sid = toUtf8(text);
    LocalFree(text);
    return sid;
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

PrivateState readPrivateFile(const std::string &path, std::string &content)
{
    PrivateState state = PrivateState::Ok;
    const Handle dir(openPrivateFolder(folderOf(path), state));
    if (!dir.valid())
        return state;
    const std::wstring wide = widePath(path);
    const Handle file(openEntry(wide, false, GENERIC_READ | READ_CONTROL, ShareAll));
    if (!file.valid())
        return missingOr(GetLastError());
    if ((state = judge(file.get(), false)) != PrivateState::Ok)
        return state;
    content.clear();
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
            return PrivateState::Failed;
        if (got == 0)
            return PrivateState::Ok;
        content.append(buffer, got);
    }
}

PrivateState makePrivateFolder(const std::string &folder)
{
    PrivateState state = PrivateState::Ok;
    {
        const Handle existing(openPrivateFolder(folder, state));
        if (state != PrivateState::Missing)
            return state;
    }
    const std::wstring path = widePath(folder);
    // What leads to it is made as any program makes its folders; the last one is private
    // from the moment it is made.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    PrivateSecurity security;
    if (!security.get())
        return PrivateState::Failed;
    if (!CreateDirectoryW(path.c_str(), security.get()) && GetLastError() != ERROR_ALREADY_EXISTS)
        return PrivateState::Failed;
    const Handle made(openPrivateFolder(folder, state));
    return state;
}

int createPrivateFile(const std::string &folder, const std::string &name)
{
    std::string fresh;
    const int fd = createFreshPrivateFile(folder, name, fresh);
    if (fd < 0)
        return -1;
    if (!putFreshPrivateFileInPlace(folder, fresh, name)) {
        _close(fd);
        removeFreshPrivateFile(folder, fresh);
        return -1;
    }
    return fd;
}

int openPrivateFileForAppend(const std::string &path)
{
    PrivateState state = PrivateState::Ok;
    const Handle dir(openPrivateFolder(folderOf(path), state));
    if (!dir.valid())
        return -1;
    Handle file(openEntry(widePath(path), false, GENERIC_READ | GENERIC_WRITE | READ_CONTROL,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    if (!file.valid() || judge(file.get(), false) != PrivateState::Ok)
        return -1;
    return descriptorFor(file.release(), _O_RDWR | _O_APPEND);
}

int createFreshPrivateFile(const std::string &folder, const std::string &name, std::string &fresh,
                           std::string *error)
{
    const auto refuse = [&](const std::string &text) {
        if (error)
            *error = text;
        return -1;
    };
    if (!isPlainName(name))
        return refuse(name + " is no name of a file");
    if (const PrivateState made = makePrivateFolder(folder); made != PrivateState::Ok)
        return refuse(stateText(made, folder));
    PrivateState state = PrivateState::Ok;
    const Handle dir(openPrivateFolder(folder, state));
    if (!dir.valid())
        return refuse("its folder " + folder + " cannot be opened: " + systemMessage(GetLastError()));
    // What an earlier start left behind, killed before it put its file in place.
    const std::string start = "." + name + "-";
    std::vector<std::string> names;
    if (listNames(folder, names))
        for (const std::string &entry : names) {
            EntryStatus status;
            if (entry.starts_with(start) && statusIn(folder, entry, status) && status.regular)
                removeEntry(folder, entry);
        }
    PrivateSecurity security;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fresh = start + randomSuffix();
        HANDLE file = createPrivate(widePath(joined(folder, fresh)), security);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
                continue;
            return refuse(joined(folder, fresh) + ": " + systemMessage(code));
        }
        const int fd = descriptorFor(file, _O_RDWR);
        if (fd < 0)
            return refuse(joined(folder, fresh) + ": no descriptor for it");
        return fd;
    }
    return refuse("no free name beside " + joined(folder, name));
}

bool putFreshPrivateFileInPlace(const std::string &folder, const std::string &fresh, const std::string &name,
                                std::string *error)
{
    PrivateState state = PrivateState::Ok;
    const Handle dir(openPrivateFolder(folder, state));
    // A rename replaces a link at name itself, never what it points to.
    if (dir.valid() && isPlainName(fresh) && isPlainName(name)
        && MoveFileExW(widePath(joined(folder, fresh)).c_str(), widePath(joined(folder, name)).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error)
        *error = joined(folder, name) + ": " + (dir.valid() ? systemMessage(GetLastError()) : stateText(state, folder));
    return false;
}

void removeFreshPrivateFile(const std::string &folder, const std::string &fresh)
{
    PrivateState state = PrivateState::Ok;
    const Handle dir(openPrivateFolder(folder, state));
    if (dir.valid() && isPlainName(fresh))
        removeEntry(folder, fresh);
}

bool truncateFile(int fd, std::uint64_t length)
{
    return _chsize_s(fd, static_cast<long long>(length)) == 0 && _lseeki64(fd, 0, SEEK_END) >= 0;
}

bool writeAll(int fd, const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const unsigned chunk = unsigned(std::min<std::size_t>(data.size() - done, 1u << 30));
        const int put = _write(fd, data.data() + done, chunk);
        if (put <= 0)
            return false;
        done += std::size_t(put);
    }
    return true;
}

bool syncAndClose(int fd)
{
    const bool synced = _commit(fd) == 0;
    return _close(fd) == 0 && synced;
}

LockResult lockPrivateFile(const std::string &folder, const std::string &name, int &fd, std::string *why)
{
    fd = -1;
    const std::string path = joined(folder, name);
    const auto unavailable = [&](const std::string &text) {
        if (why)
            *why = text;
        return LockResult::Unavailable;
    };
    if (!isPlainName(name))
        return unavailable(path + " is no name of a file");
    if (const PrivateState made = makePrivateFolder(folder); made != PrivateState::Ok)
        return unavailable(stateText(made, folder));
    PrivateState state = PrivateState::Ok;
    const Handle dir(openPrivateFolder(folder, state));
    if (!dir.valid())
        return unavailable("its folder " + folder + " cannot be opened: " + systemMessage(GetLastError()));
    const std::wstring wide = widePath(path);
    PrivateSecurity security;
    // Never through a link: the link itself is opened, and refused below.
    Handle file(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            security.get(), OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr));
    if (!file.valid()) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return unavailable(path + " is a symbolic link");
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return unavailable(path + " is a folder");
        if (code == ERROR_SHARING_VIOLATION)
            return LockResult::Busy;
        return unavailable(path + ": " + systemMessage(code));
    }
    switch (judge(file.get(), false)) {
    case PrivateState::Ok: break;
    case PrivateState::Link: return unavailable(path + " is a symbolic link");
    case PrivateState::NotRegular: return unavailable(path + " is not a regular file");
    case PrivateState::NotOwned: return unavailable(path + " belongs to another user");
    case PrivateState::OpenToOthers: return unavailable(path + " can be written by other users");
    case PrivateState::Missing:
    case PrivateState::Failed: return unavailable(path + " cannot be read: " + systemMessage(GetLastError()));
    }
    OVERLAPPED whole {};
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD code = GetLastError();
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
            return LockResult::Busy;
        return unavailable(path + ": " + systemMessage(code));
    }
    fd = descriptorFor(file.release(), _O_RDWR);
    return fd >= 0 ? LockResult::Held : unavailable(path + ": no descriptor for it");
}

void unlockPrivateFile(int fd)
{
    if (fd >= 0)
        _close(fd); // closing the handle lets the lock go
}

bool keepsJournal() { return true; }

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
