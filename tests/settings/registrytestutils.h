#pragma once

#include "platform/registry.h"

#include <set>

// Passes every call through and keeps the keys that are open, so a test can see that each
// operation closes what it opened, on its error paths too.
class OpenKeyTracker final : public platform::Registry {
public:
    explicit OpenKeyTracker(platform::Registry &inner) : m_inner(inner) {}

    std::size_t openKeys() const { return m_open.size(); }

    platform::RegResult RegCreateKeyA(platform::RegKey root, const std::string &subKey,
                                      platform::RegKey &key) override
    {
        const platform::RegResult result = m_inner.RegCreateKeyA(root, subKey, key);
        if (result == platform::RegSuccess)
            m_open.insert(key);
        return result;
    }
    platform::RegResult RegOpenKeyExA(platform::RegKey root, const std::string &subKey, std::uint32_t options,
                                      std::uint32_t access, platform::RegKey &key) override
    {
        const platform::RegResult result = m_inner.RegOpenKeyExA(root, subKey, options, access, key);
        if (result == platform::RegSuccess)
            m_open.insert(key);
        return result;
    }
    platform::RegResult RegSetValueExA(platform::RegKey key, const std::string &valueName, std::uint32_t reserved,
                                       std::uint32_t type, const char *data, std::uint32_t length) override
    {
        return m_inner.RegSetValueExA(key, valueName, reserved, type, data, length);
    }
    platform::RegResult RegQueryValueExA(platform::RegKey key, const std::string &valueName, std::uint32_t reserved,
                                         std::uint32_t &type, char *buffer, std::uint32_t &size) override
    {
        return m_inner.RegQueryValueExA(key, valueName, reserved, type, buffer, size);
    }
    platform::RegResult RegCloseKey(platform::RegKey key) override
    {
        m_open.erase(key);
        return m_inner.RegCloseKey(key);
    }

private:
    platform::Registry &m_inner;
    std::set<platform::RegKey> m_open;
};
