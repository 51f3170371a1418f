#include "platform/windows/recyclebin_windows.h"

#include "platform/windows/win32util.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>

namespace platform::win32 {

namespace {

// COM for the calling thread while it lives; a thread that holds it in another mode already
// goes on with that.
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

private:
    HRESULT m_result;
};

template <typename T> class Com {
public:
    Com() = default;
    ~Com()
    {
        if (m_pointer)
            m_pointer->Release();
    }
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    T **out() { return &m_pointer; }
    void **outVoid() { return reinterpret_cast<void **>(&m_pointer); }
    T *operator->() const { return m_pointer; }
    T *get() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    T *m_pointer = nullptr;
};

class Pidl {
public:
    ~Pidl() { CoTaskMemFree(m_pidl); }
    LPITEMIDLIST *out() { return &m_pidl; }
    LPITEMIDLIST get() const { return m_pidl; }

private:
    LPITEMIDLIST m_pidl = nullptr;
};

std::wstring text(STRRET &value, LPCITEMIDLIST item)
{
    wchar_t buffer[32768];
    if (FAILED(StrRetToBufW(&value, item, buffer, static_cast<UINT>(std::size(buffer)))))
        return {};
    return buffer;
}

bool sameName(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

std::wstring withoutTrailingSeparator(std::wstring path)
{
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

// The original path the bin's record ($I...) of an item keeps: a version, the size, the
// time of deletion, then the path (of fixed length in the first version, counted since).
bool readRecord(const std::wstring &record, std::wstring &original)
{
    Handle file(CreateFileW(record.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid())
        return false;
    char buffer[24 + 4 + 2 * 32768];
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) || read < 24)
        return false;
    std::int64_t version = 0;
    std::memcpy(&version, buffer, sizeof version);
    std::size_t start = 24;
    std::size_t characters = (read - 24) / 2;
    if (version == 2) {
        std::uint32_t length = 0;
        if (read < 28)
            return false;
        std::memcpy(&length, buffer + 24, sizeof length);
        start = 28;
        characters = std::min<std::size_t>(length, (read - 28) / 2);
    } else if (version != 1) {
        return false;
    }
    original.assign(characters, L'\0');
    std::memcpy(original.data(), buffer + start, characters * 2);
    original.resize(wcsnlen(original.c_str(), original.size()));
    return !original.empty();
}

// The key of an item that the bin knows by no path: the wide text its id ends with, where
// the bin keeps its own name of the item (wine: the desktop trash's name of the file, unique
// there); the rest of such an id holds bytes that differ from one listing to the next.
std::wstring idKey(LPCITEMIDLIST id)
{
    const UINT size = ILGetSize(id);
    const auto *bytes = reinterpret_cast<const unsigned char *>(id);
    const auto unit = [&](std::size_t end) { return wchar_t(bytes[end - 2] | (bytes[end - 1] << 8)); };
    std::size_t end = size;
    while (end >= 2 && unit(end) == L'\0')
        end -= 2;
    std::wstring name;
    while (end >= 2 && unit(end) != L'\0') {
        name.insert(name.begin(), unit(end));
        end -= 2;
    }
    if (name.empty() || name.find_first_of(L"/\\") != std::wstring::npos)
        return {};
    return L'#' + name;
}

// Every item of the bin in turn, told with the shell's folder of the bin and its own id;
// answering false ends the walk.
using TakeItem = std::function<bool(IShellFolder2 &bin, LPCITEMIDLIST id, const RecycledItem &item)>;

// The part of a name from its last dot, which the bin keeps on the name of an item's data.
std::wstring extensionOf(const std::wstring &name)
{
    const std::size_t dot = name.find_last_of(L".\\");
    return dot == std::wstring::npos || name[dot] != L'.' ? std::wstring() : name.substr(dot);
}

// With originalPath given, an item whose data does not carry its extension is passed over
// before its record is read: a full bin then costs a listing, not a read of every record.
bool eachItem(const TakeItem &take, const std::wstring *originalPath = nullptr)
{
    const std::wstring wantedExtension = originalPath ? extensionOf(*originalPath) : std::wstring();
    const ComScope com;
    Pidl binId;
    Com<IShellFolder> desktop;
    Com<IShellFolder2> bin;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, binId.out())) || FAILED(SHGetDesktopFolder(desktop.out()))
        || FAILED(desktop->BindToObject(binId.get(), nullptr, IID_IShellFolder2, bin.outVoid())))
        return false;
    Com<IEnumIDList> items;
    if (bin->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, items.out()) != S_OK
        || !items)
        return true; // an empty bin may give no list at all
    for (;;) {
        Pidl id;
        if (items->Next(1, id.out(), nullptr) != S_OK)
            return true;
        RecycledItem item;
        STRRET value {};
        if (FAILED(bin->GetDisplayNameOf(id.get(), SHGDN_FORPARSING, &value)))
            continue;
        const std::wstring parsed = text(value, id.get());
        if (parsed.empty())
            continue;
        // Where the bin lies on disk (every Windows since Vista: $Recycle.Bin\<user>\$R...),
        // the item is a file, known by its path, and its record names where it came from.
        const std::size_t slash = parsed.find_last_of(L'\\');
        if (slash != std::wstring::npos && parsed.compare(slash + 1, 2, L"$R") == 0) {
            if (originalPath && !sameName(extensionOf(parsed.substr(slash + 1)), wantedExtension))
                continue;
            item.key = parsed;
            item.fileSystemPath = parsed;
            item.recordPath = parsed.substr(0, slash + 1) + L"$I" + parsed.substr(slash + 3);
            if (!readRecord(item.recordPath, item.originalPath))
                continue;
        } else {
            // Elsewhere (wine) the parsing name is only the name the item had, which several
            // items can share: the item is known by its id, which holds what tells it apart.
            item.key = idKey(id.get());
            if (item.key.empty())
                continue;
            // A bin that is no folder on disk (wine keeps the desktop's trash) tells only its
            // columns: the name and the folder it came from.
            SHELLDETAILS name {}, folder {};
            if (FAILED(bin->GetDetailsOf(id.get(), 0, &name)) || FAILED(bin->GetDetailsOf(id.get(), 1, &folder)))
                continue;
            const std::wstring shownName = text(name.str, id.get());
            const std::wstring shownFolder = withoutTrailingSeparator(text(folder.str, id.get()));
            if (shownName.empty() || shownFolder.empty())
                continue;
            item.originalPath = shownFolder + (shownFolder.back() == L'\\' ? L"" : L"\\") + shownName;
        }
        if (!take(*bin.get(), id.get(), item))
            return true;
    }
}

// The shell's own restore of one item: its command "undelete", or where the menu names no
// verbs (wine), its first command, which is the restore there.
bool shellRestore(IShellFolder2 &bin, LPCITEMIDLIST id)
{
    Com<IContextMenu> menu;
    LPCITEMIDLIST ids[] = {id};
    if (FAILED(bin.GetUIObjectOf(nullptr, 1, ids, IID_IContextMenu, nullptr, menu.outVoid())) || !menu)
        return false;
    HMENU popup = CreatePopupMenu();
    if (!popup)
        return false;
    constexpr UINT First = 1;
    const HRESULT queried = menu->QueryContextMenu(popup, 0, First, 0x7fff, CMF_NORMAL);
    int command = -1;
    int firstCommand = -1;
    for (int i = 0; SUCCEEDED(queried) && i < GetMenuItemCount(popup); ++i) {
        const UINT itemId = GetMenuItemID(popup, i);
        if (itemId == UINT(-1) || itemId < First)
            continue;
        const int offset = int(itemId - First);
        if (firstCommand < 0)
            firstCommand = offset;
        char verb[64] = "";
        if (SUCCEEDED(menu->GetCommandString(UINT_PTR(offset), GCS_VERBA, nullptr, verb, sizeof verb))
            && std::strcmp(verb, "undelete") == 0) {
            command = offset;
            break;
        }
    }
    DestroyMenu(popup);
    bool namesVerbs = false;
    if (command < 0) {
        // Only a menu without any verb is taken by position.
        char verb[64] = "";
        namesVerbs = firstCommand >= 0
                  && SUCCEEDED(menu->GetCommandString(UINT_PTR(firstCommand), GCS_VERBA, nullptr, verb, sizeof verb))
                  && verb[0] != '\0';
        command = namesVerbs ? -1 : firstCommand;
    }
    if (command < 0)
        return false;
    CMINVOKECOMMANDINFO invoke {};
    invoke.cbSize = sizeof invoke;
    invoke.fMask = CMIC_MASK_FLAG_NO_UI;
    invoke.lpVerb = MAKEINTRESOURCEA(command);
    invoke.nShow = SW_HIDE;
    return SUCCEEDED(menu->InvokeCommand(&invoke));
}

} // namespace

bool recycledFrom(const std::wstring &originalPath, std::vector<RecycledItem> &items)
{
    items.clear();
    const std::wstring wanted = withoutTrailingSeparator(originalPath);
    return eachItem([&](IShellFolder2 &, LPCITEMIDLIST, const RecycledItem &item) {
        if (sameName(item.originalPath, wanted))
            items.push_back(item);
        return true;
    }, &wanted);
}

bool findRecycled(const std::wstring &key, RecycledItem &item)
{
    bool found = false;
    eachItem([&](IShellFolder2 &, LPCITEMIDLIST, const RecycledItem &candidate) {
        if (candidate.key != key)
            return true;
        item = candidate;
        found = true;
        return false;
    });
    return found;
}

PutBack putBack(const RecycledItem &item, const std::wstring &target, std::string *error)
{
    const auto fail = [&](const std::string &why) {
        if (error)
            *error = why;
        return PutBack::Failed;
    };
    if (!item.fileSystemPath.empty()) {
        // Never replacing: without MOVEFILE_REPLACE_EXISTING a name that is taken fails.
        if (!MoveFileExW(item.fileSystemPath.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD code = GetLastError();
            if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
                return PutBack::Taken;
            if (code == ERROR_FILE_NOT_FOUND)
                return PutBack::Gone;
            return fail("cannot move back " + toUtf8(target) + ": " + systemMessage(code));
        }
        DeleteFileW(item.recordPath.c_str());
        return PutBack::Done;
    }
    // The shell puts an item back only where it came from.
    if (!sameName(withoutTrailingSeparator(target), withoutTrailingSeparator(item.originalPath)))
        return fail("the recycle bin puts " + toUtf8(item.originalPath) + " back only where it came from");
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        return PutBack::Taken;
    bool found = false;
    bool invoked = false;
    eachItem([&](IShellFolder2 &bin, LPCITEMIDLIST id, const RecycledItem &candidate) {
        if (candidate.key != item.key)
            return true;
        found = true;
        invoked = shellRestore(bin, id);
        return false;
    });
    if (!found)
        return PutBack::Gone;
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
        return fail("the recycle bin did not put back " + toUtf8(target) + (invoked ? "" : ": it offers no restore"));
    RecycledItem still;
    // Something else may have come to stand there meanwhile, with the item still in the bin.
    if (findRecycled(item.key, still))
        return PutBack::Taken;
    return PutBack::Done;
}

} // namespace platform::win32
