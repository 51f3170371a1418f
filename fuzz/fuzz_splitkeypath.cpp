// Key paths as the registry access takes them apart, and the reads and writes that follow,
// over a registry that keeps its contracts but answers with fuzzed data.
#include "settings/modregistry.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

class FuzzedRegistry final : public platform::Registry {
public:
    explicit FuzzedRegistry(FuzzedDataProvider &input) : m_input(input) {}

    platform::RegResult RegCreateKeyA(platform::RegKey, const std::string &, platform::RegKey &key) override
    {
        key = 7;
        return m_input.ConsumeBool() ? platform::RegSuccess : platform::RegAccessDenied;
    }
    platform::RegResult RegOpenKeyExA(platform::RegKey, const std::string &, std::uint32_t, std::uint32_t,
                                      platform::RegKey &key) override
    {
        key = 7;
        return m_input.ConsumeBool() ? platform::RegSuccess : platform::RegFileNotFound;
    }
    platform::RegResult RegSetValueExA(platform::RegKey, const std::string &, std::uint32_t, std::uint32_t,
                                       const char *, std::uint32_t) override
    {
        return platform::RegSuccess;
    }
    platform::RegResult RegQueryValueExA(platform::RegKey, const std::string &, std::uint32_t, std::uint32_t &type,
                                         char *buffer, std::uint32_t &size) override
    {
        if (!m_input.ConsumeBool())
            return platform::RegFileNotFound;
        const std::string value = m_input.ConsumeRandomLengthString(1400);
        const auto needed = std::uint32_t(value.size() + 1);
        type = platform::RegStringType;
        if (size < needed) {
            size = needed;
            return platform::RegMoreData;
        }
        std::copy(value.begin(), value.end(), buffer);
        buffer[needed - 1] = '\0';
        size = needed;
        return platform::RegSuccess;
    }
    platform::RegResult RegCloseKey(platform::RegKey) override { return platform::RegSuccess; }

private:
    FuzzedDataProvider &m_input;
};

constexpr std::array<const char *, 7> RootNames{"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                "HKEY_USERS", "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG",
                                                "HKEY_DYN_DATA"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString original = QString::fromUtf8(input.ConsumeRandomLengthString(300));
    FuzzedRegistry registry(input);
    int shown = 0;
    ModRegistry access(registry, [&](const QString &) { ++shown; });

    QString path = original;
    std::uint32_t root = 12345;
    access.splitKeyPath(path, root);

    const bool malformed = !original.startsWith(QLatin1String("HKEY_")) || original.endsWith(u'\\');
    if (malformed != (shown == 1) || (malformed && (root != 0 || !path.isEmpty())))
        std::abort();
    if (root != 0) {
        if (root < 0x80000000u || root > 0x80000006u)
            std::abort();
        const QString name = QLatin1String(RootNames[root - 0x80000000u]);
        if (original != name && original != name + u'\\' + path)
            std::abort();
    }

    QString writePath = original;
    access.writeRegistryString(writePath, QStringLiteral("v"), QString::fromUtf8(input.ConsumeRandomLengthString(64)));
    QString readPath = original;
    const QString read = access.readRegistryString(readPath, QStringLiteral("v"));
    if (read.size() >= qsizetype(ModRegistry::ReadBufferLength))
        std::abort();
    QString createPath = original;
    access.createRegistryKey(createPath);
    return 0;
}
