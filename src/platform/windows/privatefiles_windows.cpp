// The undo's private files on Windows: the journal, the lock and their folder in the user's
// local application data, owned by the user, no link, and writable by no one else (the user,
// SYSTEM and the administrators only).
#include "platform/restore.h"
#include "platform/windows/restorebasics_windows.h"

#include "platform/windows/win32util.h"

#include <aclapi.h>
#include <sddl.h>

#include <fcntl.h>
#include <io.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

namespace platform {

namespace {

using namespace restorewin;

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

} // namespace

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

} // namespace platform
