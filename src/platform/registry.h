#pragma once

// A per-user hierarchical store of keys and named string values with the contracts of
// the five Windows registry calls the settings store uses. Plain C++ so that the
// Windows implementation over advapi32 builds without Qt. Names and data are bytes
// (UTF-8 on Linux).

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

using RegKey = std::uintptr_t;
using RegResult = std::int32_t;

constexpr RegResult RegSuccess = 0;
constexpr RegResult RegFileNotFound = 2;
constexpr RegResult RegAccessDenied = 5;
constexpr RegResult RegInvalidHandle = 6;
constexpr RegResult RegMoreData = 234;

constexpr RegKey HkeyClassesRoot = 0x80000000u;
constexpr RegKey HkeyCurrentUser = 0x80000001u;
constexpr RegKey HkeyLocalMachine = 0x80000002u;
constexpr RegKey HkeyUsers = 0x80000003u;
constexpr RegKey HkeyPerformanceData = 0x80000004u;
constexpr RegKey HkeyCurrentConfig = 0x80000005u;
constexpr RegKey HkeyDynData = 0x80000006u;

constexpr std::uint32_t KeyWriteAccess = 0x20006;
constexpr std::uint32_t KeyReadAccess = 0x20019;
constexpr std::uint32_t RegStringType = 1;

// The predefined roots, by the name a key path starts with.
struct RootKey {
    const char *name;
    RegKey key;
};
constexpr std::array<RootKey, 7> RootKeys{{
    {"HKEY_CLASSES_ROOT", HkeyClassesRoot},
    {"HKEY_CURRENT_USER", HkeyCurrentUser},
    {"HKEY_LOCAL_MACHINE", HkeyLocalMachine},
    {"HKEY_USERS", HkeyUsers},
    {"HKEY_PERFORMANCE_DATA", HkeyPerformanceData},
    {"HKEY_CURRENT_CONFIG", HkeyCurrentConfig},
    {"HKEY_DYN_DATA", HkeyDynData},
}};

class Registry {
public:
    virtual ~Registry() = default;

    // Creates the key and any missing keys above it, or opens it when it exists.
    virtual RegResult RegCreateKeyA(RegKey root, const std::string &subKey, RegKey &key) = 0;
    // Opens an existing key; fails when it does not exist or access is refused.
    virtual RegResult RegOpenKeyExA(RegKey root, const std::string &subKey, std::uint32_t options,
                                    std::uint32_t access, RegKey &key) = 0;
    // Stores length bytes of data as a string value; it reads back with a NUL added.
    virtual RegResult RegSetValueExA(RegKey key, const std::string &valueName, std::uint32_t reserved,
                                     std::uint32_t type, const char *data, std::uint32_t length) = 0;
    // Copies the value and its terminating NUL into buffer; size goes in as the buffer's
    // size and comes back as the bytes copied. RegMoreData when it does not fit.
    virtual RegResult RegQueryValueExA(RegKey key, const std::string &valueName, std::uint32_t reserved,
                                       std::uint32_t &type, char *buffer, std::uint32_t &size) = 0;
    virtual RegResult RegCloseKey(RegKey key) = 0;
};

} // namespace platform

namespace platform {

// The current user's registry. On Linux its keys live below storeFolder (created with
// private permissions when first written); on Windows the argument is ignored.
std::unique_ptr<Registry> makeUserRegistry(const std::string &storeFolder);

// Stored values reach the disk a moment after they are set (reads see them at once); this
// waits until every value set so far is on the disk. The program's end waits by itself.
void waitForRegistryWrites();

// Once every value set so far is written: why one of them could not reach the disk (the
// first such failure), or empty when all did.
std::string registryWriteFailure();

} // namespace platform
