// The settings store's values file on arbitrary bytes, read through the store as the
// program reads it at start, then written once: the rewrite keeps every value that read
// before and adds the new one.
#include "platform/registry.h"
#include "settings/settingscipher.h"
#include "settings/settingsstore.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {

std::string g_store;
QString g_valuesFile;
std::string g_sectionKey;

const QByteArray HeaderStart = QByteArrayLiteral("QuilletRegistry 1 ");

std::string sectionKey()
{
    return "Software\\Quillet\\" + settingscipher::scrambleText(settingkeys::Section, QString()).toStdString();
}

// The query as the store makes it: a value's bytes, or nothing.
std::optional<QByteArray> query(platform::Registry &registry, const std::string &name)
{
    platform::RegKey key = 0;
    if (registry.RegOpenKeyExA(platform::HkeyCurrentUser, g_sectionKey, 0, platform::KeyReadAccess, key)
        != platform::RegSuccess)
        return std::nullopt;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::optional<QByteArray> value;
    if (registry.RegQueryValueExA(key, name, 0, type, nullptr, size) == platform::RegSuccess && size > 0) {
        QByteArray buffer(qsizetype(size), '\0');
        if (registry.RegQueryValueExA(key, name, 0, type, buffer.data(), size) == platform::RegSuccess)
            value = buffer.left(qsizetype(size) - 1);
    }
    registry.RegCloseKey(key);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Memory-backed where the machine has it: the store syncs every write.
    const char *base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string folder = std::string(base) + "/quillet-fuzz-store-XXXXXX";
    if (!::mkdtemp(folder.data()))
        std::abort();
    g_store = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_store, ignored);
    });
    g_sectionKey = sectionKey();
    auto registry = platform::makeUserRegistry(g_store);
    SettingsStore(*registry).setUpKeys();
    g_valuesFile = QString::fromStdString(g_store) + QStringLiteral("/HKEY_CURRENT_USER/Software/Quillet/")
        + settingscipher::scrambleText(settingkeys::Section, QString()) + QStringLiteral("/.values");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // Most inputs get a header that matches their body, or the checksum would stop every
    // one of them before the body is parsed.
    const bool rightHeader = input.ConsumeBool();
    const std::string newName = input.ConsumeRandomLengthString(40);
    const std::string newData = input.ConsumeRandomLengthString(200);
    const QByteArray body = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());
    const QByteArray content = rightHeader
        ? HeaderStart + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n' + body
        : body;
    {
        QFile file(g_valuesFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            std::abort();
    }

    auto registry = platform::makeUserRegistry(g_store);
    {
        SettingsStore store(*registry);
        for (const SettingKey &setting : {settingkeys::ShowWarning, settingkeys::LastFromFolder, settingkeys::LastToFolder})
            store.readSetting(setting, QStringLiteral("default"));
    }

    // Names the body itself holds, decoded as the reader decodes them.
    std::vector<std::string> names;
    for (const QByteArray &line : body.split('\n')) {
        const qsizetype separator = line.indexOf('=');
        if (separator >= 0 && names.size() < 8)
            names.push_back(QByteArray::fromPercentEncoding(line.left(separator)).toStdString());
    }
    std::vector<std::optional<QByteArray>> before;
    for (const std::string &name : names)
        before.push_back(query(*registry, name));

    platform::RegKey key = 0;
    if (registry->RegOpenKeyExA(platform::HkeyCurrentUser, g_sectionKey, 0, platform::KeyWriteAccess, key)
        != platform::RegSuccess)
        std::abort();
    const bool written = registry->RegSetValueExA(key, newName, 0, platform::RegStringType, newData.data(),
                                                  std::uint32_t(newData.size()))
        == platform::RegSuccess;
    registry->RegCloseKey(key);
    if (!written)
        std::abort();

    if (query(*registry, newName) != QByteArray::fromStdString(newData))
        std::abort();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] != newName && query(*registry, names[i]) != before[i])
            std::abort();
    return 0;
}
