#include "platform/registry.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// The ANSI entry points: the store only ever writes names and data of ASCII binary
// digits, which every code page carries unchanged.

namespace platform {

namespace {

// The root values are the predefined handles as 32-bit numbers; on a 64-bit system the
// real handles are those numbers sign-extended, so they are mapped, not cast.
HKEY toHandle(RegKey key)
{
    switch (key) {
    case HkeyClassesRoot: return HKEY_CLASSES_ROOT;
    case HkeyCurrentUser: return HKEY_CURRENT_USER;
    case HkeyLocalMachine: return HKEY_LOCAL_MACHINE;
    case HkeyUsers: return HKEY_USERS;
    case HkeyPerformanceData: return HKEY_PERFORMANCE_DATA;
    case HkeyCurrentConfig: return HKEY_CURRENT_CONFIG;
    case HkeyDynData: return HKEY_DYN_DATA;
    default: return reinterpret_cast<HKEY>(key);
    }
}

RegKey fromHandle(HKEY key)
{
    return reinterpret_cast<RegKey>(key);
}

class WindowsRegistry final : public Registry {
public:
    RegResult RegCreateKeyA(RegKey root, const std::string &subKey, RegKey &key) override
    {
        HKEY opened = nullptr;
        const LSTATUS result = ::RegCreateKeyA(toHandle(root), subKey.c_str(), &opened);
        if (result == ERROR_SUCCESS)
            key = fromHandle(opened);
        return result;
    }

    RegResult RegOpenKeyExA(RegKey root, const std::string &subKey, std::uint32_t options,
                            std::uint32_t access, RegKey &key) override
    {
        HKEY opened = nullptr;
        const LSTATUS result = ::RegOpenKeyExA(toHandle(root), subKey.c_str(), options, access, &opened);
        if (result == ERROR_SUCCESS)
            key = fromHandle(opened);
        return result;
    }

    RegResult RegSetValueExA(RegKey key, const std::string &valueName, std::uint32_t reserved,
                             std::uint32_t type, const char *data, std::uint32_t length) override
    {
        // The system adds the NUL a string's length leaves out only when it finds one
        // right behind the data, so the data is handed over with one. An empty text it
        // stores as no bytes at all; the query gives that its NUL back.
        const std::string text(data ? data : "", data ? length : 0);
        return ::RegSetValueExA(toHandle(key), valueName.c_str(), reserved, type,
                                reinterpret_cast<const BYTE *>(text.c_str()), static_cast<DWORD>(text.size()));
    }

    RegResult RegQueryValueExA(RegKey key, const std::string &valueName, std::uint32_t reserved,
                               std::uint32_t &type, char *buffer, std::uint32_t &size) override
    {
        DWORD valueType = type;
        DWORD valueSize = size;
        if (reserved != 0)
            return ERROR_INVALID_PARAMETER; // the system's reserved argument must be null
        LSTATUS result = ::RegQueryValueExA(toHandle(key), valueName.c_str(), nullptr, &valueType,
                                            reinterpret_cast<BYTE *>(buffer), &valueSize);
        // A string another program stored without its NUL still reads back with one, as
        // every caller counts on; when the NUL does not fit, the text does not either.
        const bool isString = valueType == REG_SZ || valueType == REG_EXPAND_SZ;
        if (result == ERROR_SUCCESS && isString && buffer != nullptr
            && (valueSize == 0 || buffer[valueSize - 1] != '\0')) {
            if (valueSize < size)
                buffer[valueSize] = '\0';
            else
                result = ERROR_MORE_DATA;
            ++valueSize;
        }
        type = valueType;
        size = valueSize;
        return result;
    }

    RegResult RegCloseKey(RegKey key) override
    {
        return ::RegCloseKey(toHandle(key));
    }
};

} // namespace

std::unique_ptr<Registry> makeUserRegistry(const std::string &)
{
    return std::make_unique<WindowsRegistry>();
}

// The registry's own calls return once the value is stored.
void waitForRegistryWrites() {}

std::string registryWriteFailure() { return {}; }

} // namespace platform
