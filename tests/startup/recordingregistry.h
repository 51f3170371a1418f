#pragma once

#include "platform/registry.h"

#include <QStringList>

// A registry that keeps nothing and records every call, one line each: "create <subKey>",
// "open <subKey>", "set <valueName>", "query <valueName>", "close".
class RecordingRegistry : public platform::Registry {
public:
    QStringList calls;

    platform::RegResult RegCreateKeyA(platform::RegKey, const std::string &subKey, platform::RegKey &key) override
    {
        calls << QStringLiteral("create ") + QString::fromStdString(subKey);
        key = ++m_lastKey;
        return platform::RegSuccess;
    }
    platform::RegResult RegOpenKeyExA(platform::RegKey, const std::string &subKey, std::uint32_t, std::uint32_t,
                                      platform::RegKey &key) override
    {
        calls << QStringLiteral("open ") + QString::fromStdString(subKey);
        key = ++m_lastKey;
        return platform::RegSuccess;
    }
    platform::RegResult RegSetValueExA(platform::RegKey, const std::string &valueName, std::uint32_t, std::uint32_t,
                                       const char *, std::uint32_t) override
    {
        calls << QStringLiteral("set ") + QString::fromStdString(valueName);
        return platform::RegSuccess;
    }
    platform::RegResult RegQueryValueExA(platform::RegKey, const std::string &valueName, std::uint32_t,
                                         std::uint32_t &, char *, std::uint32_t &) override
    {
        calls << QStringLiteral("query ") + QString::fromStdString(valueName);
        return platform::RegFileNotFound;
    }
    platform::RegResult RegCloseKey(platform::RegKey) override
    {
        calls << QStringLiteral("close");
        return platform::RegSuccess;
    }

private:
    platform::RegKey m_lastKey = 100;
};
