#pragma once

#include "platform/registry.h"

#include <set>
#include <vector>

// Passes every call on to another registry; a test double overrides what it watches.
class ForwardingRegistry : public platform::Registry {
public:
    explicit ForwardingRegistry(platform::Registry &inner) : m_inner(inner) {}

    platform::RegResult RegCreateKeyA(platform::RegKey root, const std::string &subKey,
                                      platform::RegKey &key) override
    {
        return m_inner.RegCreateKeyA(root, subKey, key);
    }
    platform::RegResult RegOpenKeyExA(platform::RegKey root, const std::string &subKey, std::uint32_t options,
                                      std::uint32_t access, platform::RegKey &key) override
    {
        return m_inner.RegOpenKeyExA(root, subKey, options, access, key);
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
    platform::RegResult RegCloseKey(platform::RegKey key) override { return m_inner.RegCloseKey(key); }

private:
    platform::Registry &m_inner;
};

// Keeps the keys that are open, so a test can see that each operation closes what it
// opened, on its error paths too.
class OpenKeyTracker final : public ForwardingRegistry {
public:
    using ForwardingRegistry::ForwardingRegistry;

    std::size_t openKeys() const { return m_open.size(); }

    platform::RegResult RegCreateKeyA(platform::RegKey root, const std::string &subKey,
                                      platform::RegKey &key) override
    {
        const platform::RegResult result = ForwardingRegistry::RegCreateKeyA(root, subKey, key);
        return opened(result, key);
    }
    platform::RegResult RegOpenKeyExA(platform::RegKey root, const std::string &subKey, std::uint32_t options,
                                      std::uint32_t access, platform::RegKey &key) override
    {
        const platform::RegResult result = ForwardingRegistry::RegOpenKeyExA(root, subKey, options, access, key);
        return opened(result, key);
    }
    platform::RegResult RegCloseKey(platform::RegKey key) override
    {
        m_open.erase(key);
        return ForwardingRegistry::RegCloseKey(key);
    }

private:
    platform::RegResult opened(platform::RegResult result, platform::RegKey key)
    {
        if (result == platform::RegSuccess)
            m_open.insert(key);
        return result;
    }

    std::set<platform::RegKey> m_open;
};

// Keeps what each close of a key answered.
class CloseRecorder final : public ForwardingRegistry {
public:
    using ForwardingRegistry::ForwardingRegistry;

    std::vector<platform::RegResult> closes;

    platform::RegResult RegCloseKey(platform::RegKey key) override
    {
        closes.push_back(ForwardingRegistry::RegCloseKey(key));
        return closes.back();
    }
};
