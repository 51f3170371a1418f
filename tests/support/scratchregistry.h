#pragma once

// The settings a test writes, kept away from the user's own. On Linux the user registry
// lives in the folder a test gives it, so nothing is needed; on Windows it is the system's
// registry, whose HKEY_CURRENT_USER is redirected, for as long as this lives, to a scratch
// key of its own that goes with it (so a suite run on a real Windows leaves the user's
// settings alone, and every test starts from none).

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

class ScratchUserRegistry {
public:
    ScratchUserRegistry()
        : m_name(L"Software\\Quillet-tests-" + std::to_wstring(GetCurrentProcessId()))
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str());
        m_valid = RegCreateKeyW(HKEY_CURRENT_USER, m_name.c_str(), &m_scratch) == ERROR_SUCCESS
            && RegOverridePredefKey(HKEY_CURRENT_USER, m_scratch) == ERROR_SUCCESS;
    }
    ~ScratchUserRegistry()
    {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (m_scratch)
            RegCloseKey(m_scratch);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str());
    }
    ScratchUserRegistry(const ScratchUserRegistry &) = delete;
    ScratchUserRegistry &operator=(const ScratchUserRegistry &) = delete;

    bool isValid() const { return m_valid; }

private:
    std::wstring m_name;
    HKEY m_scratch = nullptr;
    bool m_valid = false;
};
#else
class ScratchUserRegistry {
public:
    bool isValid() const { return true; }
};
#endif
