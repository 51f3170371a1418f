#include "settings/settingsstore.h"

#include "settings/modregistry.h"
#include "settings/settingscipher.h"

#include "platform/registry.h"

#include <QStandardPaths>

#include <utility>

namespace {

QString effectiveKey(const QString &key)
{
    return key.isEmpty() ? settingscipher::builtInKey() : key;
}

// Section names are always scrambled with the built-in key, so the section's sub-key is
// the same whichever key the values use.
QString sectionKeyPath(const QString &section)
{
    return ApplicationKeyPath + QLatin1Char('\\') + settingscipher::scrambleText(section, settingscipher::builtInKey());
}

// Blanks only, as typed folder texts keep their tabs.
QString trimmedBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == QLatin1Char(' '))
        ++start;
    while (end > start && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

} // namespace

struct SettingsStore::Private {
    ModRegistry registry;
    QString failure; // the first write the registry refused at once

    void noteWrite(const QString &what)
    {
        const platform::RegResult result = registry.lastWriteResult();
        if (result == platform::RegSuccess || !failure.isEmpty())
            return;
        failure = what
            + (result == platform::RegAccessDenied   ? QStringLiteral(": access denied")
                   : result == platform::RegFileNotFound ? QStringLiteral(": its key is missing")
                                                         : QStringLiteral(": error ") + QString::number(result));
    }
};

SettingsStore::SettingsStore(platform::Registry &registry, ShowMessage showMessage)
    : d(new Private{ModRegistry(registry, std::move(showMessage)), QString()})
{
}

SettingsStore::~SettingsStore()
{
    delete d;
}

QString SettingsStore::readSetting(const QString &section, const QString &valueName, const QString &defaultValue,
                                   const QString &key)
{
    const QString valueKey = effectiveKey(key);
    QString path = sectionKeyPath(section);
    const QString raw = d->registry.readRegistryString(path, settingscipher::scrambleText(valueName, valueKey));
    if (raw == ModRegistry::ErrorResult)
        return defaultValue;
    const QString text = settingscipher::unscrambleText(raw, valueKey);
    return text.isEmpty() ? defaultValue : text;
}

void SettingsStore::writeSetting(const QString &section, const QString &valueName, const QString &value,
                                 const QString &key)
{
    const QString valueKey = effectiveKey(key);
    const QString trimmed = trimmedBlanks(value);
    const QString stored = trimmed.isEmpty() ? QString() : settingscipher::scrambleText(trimmed, valueKey);
    QString path = sectionKeyPath(section);
    d->registry.writeRegistryString(path, settingscipher::scrambleText(valueName, valueKey), stored);
    d->noteWrite(QStringLiteral("the value ") + section + QLatin1Char('/') + valueName
                 + QStringLiteral(" was refused"));
}

void SettingsStore::setUpKeys()
{
    QString applicationKey = ApplicationKeyPath;
    d->registry.createRegistryKey(applicationKey);
    d->noteWrite(QStringLiteral("the settings key cannot be made"));
    QString sectionKey = sectionKeyPath(settingkeys::Section);
    d->registry.createRegistryKey(sectionKey);
    d->noteWrite(QStringLiteral("the settings key cannot be made"));
}

QString SettingsStore::writeFailure() const
{
    if (!d->failure.isEmpty())
        return d->failure;
    return QString::fromStdString(platform::registryWriteFailure());
}

// Tests switch QStandardPaths to test mode, so this never points at the real user's
// settings while they run.
QString userRegistryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quillet");
}
