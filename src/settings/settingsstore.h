#pragma once

#include "settings/settingkeys.h"

#include <QString>

#include <functional>

namespace platform { class Registry; }

// Every value of the program lives below this key, in one sub-key per section.
inline const QString ApplicationKeyPath = QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillet");

// The values that survive from one start to the next, stored scrambled below
// ApplicationKeyPath.
class SettingsStore {
public:
    using ShowMessage = std::function<void(const QString &text)>;

    // showMessage shows the registry access's malformed-path box (OK only, no icon,
    // title "Quillet").
    explicit SettingsStore(platform::Registry &registry, ShowMessage showMessage = {});
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // An empty key means the built-in key.
    QString readSetting(const QString &section, const QString &valueName, const QString &defaultValue,
                        const QString &key = QString());
    void writeSetting(const QString &section, const QString &valueName, const QString &value,
                      const QString &key = QString());

    QString readSetting(const SettingKey &setting, const QString &defaultValue)
    {
        return readSetting(setting.section, setting.valueName, defaultValue);
    }
    void writeSetting(const SettingKey &setting, const QString &value)
    {
        writeSetting(setting.section, setting.valueName, value);
    }

    // Creates the application key and the key of the settings section when they are missing.
    void setUpKeys();

    // Once every value stored so far has reached the disk or failed to: why one could not
    // be stored (the first such failure), or empty when all were.
    QString writeFailure() const;

private:
    struct Private;
    Private *d;
};

// Where the current user's store lives on this machine.
QString userRegistryFolder();
