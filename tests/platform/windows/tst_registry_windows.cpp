#include "platform/registry.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::RegKey;

const std::string SectionOther = "0111111001000100010100000101010001000010";
const std::string ApplicationKey = "Software\\Quillet";

// Every test sees HKEY_CURRENT_USER redirected to a scratch key of its own, so the
// real user's settings are never touched, even when the suite runs on a real Windows.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_scratchName = L"Software\\Quillet-tests-" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_CURRENT_USER, m_scratchName.c_str());
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, m_scratchName.c_str(), &m_scratch), ERROR_SUCCESS);
        ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, m_scratch), ERROR_SUCCESS);
        m_registry = platform::makeUserRegistry("ignored");
    }

    void TearDown() override
    {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (m_scratch)
            RegCloseKey(m_scratch);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_scratchName.c_str());
    }

    // The key as the system itself sees it, past our layer.
    bool systemKeyExists(const char *subKey)
    {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(key);
        return true;
    }

    void writeValue(const std::string &subKey, const std::string &name, const std::string &text)
    {
        RegKey key = 0;
        ASSERT_EQ(m_registry->RegCreateKeyA(platform::HkeyCurrentUser, subKey, key), platform::RegSuccess);
        ASSERT_EQ(m_registry->RegCloseKey(key), platform::RegSuccess);
        ASSERT_EQ(m_registry->RegOpenKeyExA(platform::HkeyCurrentUser, subKey, 0,
                                            platform::KeyWriteAccess, key),
                  platform::RegSuccess);
        EXPECT_EQ(m_registry->RegSetValueExA(key, name, 0, platform::RegStringType, text.data(),
                                             static_cast<std::uint32_t>(text.size())),
                  platform::RegSuccess);
        EXPECT_EQ(m_registry->RegCloseKey(key), platform::RegSuccess);
    }

    std::wstring m_scratchName;
    HKEY m_scratch = nullptr;
    std::unique_ptr<platform::Registry> m_registry;
};

struct QueryCase {
    const char *name;
    std::size_t valueLength;
    std::uint32_t bufferSize;
    platform::RegResult result;
    std::uint32_t size;
};

class RegistryQueryTest : public RegistryTest, public ::testing::WithParamInterface<QueryCase> {};

// The store reads into 1,200 bytes: 1,199 characters and their NUL are the most that fit.
TEST_P(RegistryQueryTest, valueReadsBackWithItsNulOrReportsMoreData)
{
    const QueryCase &row = GetParam();
    const std::string text(row.valueLength, 'x');
    writeValue(ApplicationKey, "Value", text);

    RegKey key = 0;
    ASSERT_EQ(m_registry->RegOpenKeyExA(platform::HkeyCurrentUser, ApplicationKey, 0,
                                        platform::KeyReadAccess, key),
              platform::RegSuccess);
    std::vector<char> buffer(row.bufferSize, ' ');
    std::uint32_t type = platform::RegStringType;
    std::uint32_t size = row.bufferSize;
    EXPECT_EQ(m_registry->RegQueryValueExA(key, "Value", 0, type, buffer.data(), size), row.result);
    EXPECT_EQ(size, row.size);
    EXPECT_EQ(m_registry->RegCloseKey(key), platform::RegSuccess);
    if (row.result == platform::RegSuccess) {
        EXPECT_EQ(type, 1u);
        ASSERT_GE(size, 1u);
        EXPECT_EQ(std::string(buffer.data(), size - 1), text);
        EXPECT_EQ(buffer[size - 1], '\0');
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, RegistryQueryTest,
    ::testing::Values(QueryCase {"fits_1199", 1199, 1200, platform::RegSuccess, 1200},
                      QueryCase {"more_data_1200", 1200, 1200, platform::RegMoreData, 1201},
                      QueryCase {"more_data_small_buffer", 3, 3, platform::RegMoreData, 4},
                      QueryCase {"one_character", 1, 1200, platform::RegSuccess, 2}),
    [](const ::testing::TestParamInfo<QueryCase> &info) { return std::string(info.param.name); });

// An empty value copies just its NUL, so a buffer prepared with spaces keeps the rest.
TEST_F(RegistryTest, emptyValueReadsAsItsNul)
{
    writeValue(ApplicationKey, "Empty", "");

    RegKey key = 0;
    ASSERT_EQ(m_registry->RegOpenKeyExA(platform::HkeyCurrentUser, ApplicationKey, 0,
                                        platform::KeyReadAccess, key),
              platform::RegSuccess);
    char buffer[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::uint32_t type = platform::RegStringType;
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(m_registry->RegQueryValueExA(key, "Empty", 0, type, buffer, size), platform::RegSuccess);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], ' ');
    m_registry->RegCloseKey(key);
}

struct BareCase {
    const char *name;
    const char *text;
    std::uint32_t bufferSize;
    platform::RegResult result;
    std::uint32_t size;
};

class RegistryBareStringTest : public RegistryTest, public ::testing::WithParamInterface<BareCase> {};

// Another program may store a string without its NUL; it still reads back with one, or
// as more data when the NUL does not fit behind it.
TEST_P(RegistryBareStringTest, stringStoredWithoutNulReadsBackWithOne)
{
    const BareCase &row = GetParam();
    HKEY system = nullptr;
    ASSERT_EQ(::RegCreateKeyA(HKEY_CURRENT_USER, ApplicationKey.c_str(), &system), ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExA(system, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE *>(row.text),
                               static_cast<DWORD>(std::strlen(row.text))),
              ERROR_SUCCESS);
    ::RegCloseKey(system);

    RegKey key = 0;
    ASSERT_EQ(m_registry->RegOpenKeyExA(platform::HkeyCurrentUser, ApplicationKey, 0,
                                        platform::KeyReadAccess, key),
              platform::RegSuccess);
    std::vector<char> buffer(row.bufferSize, ' ');
    std::uint32_t type = platform::RegStringType;
    std::uint32_t size = row.bufferSize;
    EXPECT_EQ(m_registry->RegQueryValueExA(key, "Bare", 0, type, buffer.data(), size), row.result);
    EXPECT_EQ(size, row.size);
    m_registry->RegCloseKey(key);
    if (row.result == platform::RegSuccess) {
        EXPECT_EQ(std::string(buffer.data(), size - 1), row.text);
        EXPECT_EQ(buffer[size - 1], '\0');
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stored, RegistryBareStringTest,
    ::testing::Values(BareCase {"empty", "", 8, platform::RegSuccess, 1},
                      BareCase {"text", "abc", 8, platform::RegSuccess, 4},
                      BareCase {"no_room_for_nul", "abc", 3, platform::RegMoreData, 4}),
    [](const ::testing::TestParamInfo<BareCase> &info) { return std::string(info.param.name); });

class RegistryMissingKeyTest : public RegistryTest, public ::testing::WithParamInterface<std::uint32_t> {};

// Opening never creates: a write to a missing key must leave the registry as it was.
TEST_P(RegistryMissingKeyTest, openFailsAndCreatesNothing)
{
    RegKey key = 0;
    EXPECT_EQ(m_registry->RegOpenKeyExA(platform::HkeyCurrentUser, "Software\\Quillet\\Missing", 0,
                                        GetParam(), key),
              platform::RegFileNotFound);
    EXPECT_FALSE(systemKeyExists("Software\\Quillet\\Missing"));
    EXPECT_FALSE(systemKeyExists("Software\\Quillet"));
}

INSTANTIATE_TEST_SUITE_P(Access, RegistryMissingKeyTest,
                         ::testing::Values(platform::KeyWriteAccess, platform::KeyReadAccess),
                         [](const ::testing::TestParamInfo<std::uint32_t> &info) {
                             return info.param == platform::KeyWriteAccess ? std::string("write")
                                                                             : std::string("read");
                         });

TEST_F(RegistryTest, createMakesNestedKeysWithoutValuesAndKeepsExistingOnes)
{
    RegKey key = 0;
    ASSERT_EQ(m_registry->RegCreateKeyA(platform::HkeyCurrentUser, "Software\\Quillet\\" + SectionOther, key),
              platform::RegSuccess);
    EXPECT_EQ(m_registry->RegCloseKey(key), platform::RegSuccess);
    EXPECT_TRUE(systemKeyExists("Software\\Quillet"));

    ASSERT_EQ(m_registry->RegOpenKeyExA(platform::HkeyCurrentUser, "Software\\Quillet\\" + SectionOther, 0,
                                        platform::KeyReadAccess, key),
              platform::RegSuccess);
    char buffer[16];
    std::uint32_t type = platform::RegStringType;
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(m_registry->RegQueryValueExA(key, "Anything", 0, type, buffer, size), platform::RegFileNotFound);
    EXPECT_EQ(m_registry->RegCloseKey(key), platform::RegSuccess);

    writeValue(ApplicationKey, "Kept", "1");
    ASSERT_EQ(m_registry->RegCreateKeyA(platform::HkeyCurrentUser, ApplicationKey, key), platform::RegSuccess);
    EXPECT_EQ(m_registry->RegCloseKey(key), platform::RegSuccess);
    char kept[4] = {};
    DWORD keptSize = sizeof kept;
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\Quillet", "Kept", RRF_RT_REG_SZ, nullptr, kept, &keptSize),
              ERROR_SUCCESS);
    EXPECT_STREQ(kept, "1");
}

// What another program sees below the application key after the three settings are
// stored: one section key named by 40 binary digits, three value names of binary
// digits, binary digits as data.
TEST_F(RegistryTest, settingsValuesLieBelowApplicationKeyAsTheSystemReadsThem)
{
    struct Stored {
        const char *name;
        const char *data;
    };
    const Stored stored[] = {
        // ShowWarning = "True"
        {"0110001001011000010101110100011001100111010101000100001101011110010110100101111101010111",
         "01100101010000100100110101010100"},
        // LastFromFolder = "C:\Photos\"
        {"0111110101010001010010110100010101110110010001110101111001011101011101010101111001011100010100000101010001000011",
         "01110010000010100110010001100001010110000101101001000101010111110100000001101101"},
        // LastToFolder = ""
        {"011111010101000101001011010001010110010001011010011101110101111101011111010101010101010101000110", ""},
    };
    for (const Stored &value : stored)
        writeValue(ApplicationKey + "\\" + SectionOther, value.name, value.data);

    HKEY application = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillet", 0, KEY_READ, &application), ERROR_SUCCESS);
    DWORD subKeys = 0;
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(application, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u);
    EXPECT_EQ(values, 0u);
    char subKeyName[64] = {};
    DWORD subKeyLength = sizeof subKeyName;
    ASSERT_EQ(RegEnumKeyExA(application, 0, subKeyName, &subKeyLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(subKeyName, "0111111001000100010100000101010001000010");

    HKEY section = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(application, subKeyName, 0, KEY_READ, &section), ERROR_SUCCESS);
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumValueA(section, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {stored[0].name, stored[2].name, stored[1].name}));

    for (const Stored &value : stored) {
        SCOPED_TRACE(value.name);
        char buffer[1200];
        std::fill(std::begin(buffer), std::end(buffer), ' ');
        DWORD type = 0;
        DWORD size = sizeof buffer;
        ASSERT_EQ(::RegQueryValueExA(section, value.name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        const std::string data(value.data);
        if (data.empty()) {
            EXPECT_EQ(size, 0u);
        } else {
            EXPECT_EQ(size, data.size() + 1);
            EXPECT_EQ(std::string(buffer, size - 1), data);
        }
    }
    ::RegCloseKey(section);
    ::RegCloseKey(application);
}

} // namespace
