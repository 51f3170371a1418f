#pragma once

#include "platform/registry.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// The settings store's only door to the registry: keys addressed by one text path
// "ROOT_NAME\sub\key", with create, write-string and read-string. The state is shared by
// every operation, as the operations are called one at a time from the UI thread.
class ModRegistry {
public:
    using ShowMessage = std::function<void(const QString &text)>;

    static constexpr std::uint32_t ReadBufferLength = 1200;
    // What a read returns when the key cannot be opened or the value cannot be read.
    static inline const QString ErrorResult = QStringLiteral("Error");

    // showMessage shows the malformed-path text (OK only, no icon, title "Quillet") and
    // returns once the user has closed it.
    explicit ModRegistry(platform::Registry &registry, ShowMessage showMessage = {});

    // path comes back as the sub-key behind the root name ("" for a malformed path).
    void splitKeyPath(QString &path, std::uint32_t &root);
    static std::uint32_t rootKeyFromName(const QString &name);

    // Each takes a freshly built path and leaves it rewritten to the sub-key. The two writes
    // answer how the write went (the key made; the key opened and the value stored),
    // whatever the close after it: RegInvalidHandle for a malformed path, which touches nothing.
    platform::RegResult createRegistryKey(QString &path);
    // Never creates the key: a write to a missing key is lost silently (it answers RegFileNotFound).
    platform::RegResult writeRegistryString(QString &path, const QString &valueName, const QString &value);
    QString readRegistryString(QString &path, const QString &valueName);

    // What the last write that reached the registry answered.
    platform::RegResult lastWriteResult() const { return m_lastWriteResult; }

private:
    platform::Registry &m_registry;
    ShowMessage m_showMessage;
    std::uint32_t m_root = 0;
    platform::RegKey m_key = 0;
    platform::RegResult m_lastWriteResult = platform::RegSuccess;
    QByteArray m_readBuffer;
    std::uint32_t m_readBufferLength = 0;
};
