#pragma once

// What the Windows sources of the platform layer share: text in the system's wide form,
// handles that close themselves, and the identity of a file as the run records it.

#include "platform/filesystem.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>

namespace platform::win32 {

// UTF-8 to wide text with "/" turned into "\"; false for text that is not valid UTF-8, so
// that a damaged name never reaches another file.
bool toWide(const std::string &text, std::wstring &wide);
std::string toUtf8(const std::wstring &wide);
std::string systemMessage(DWORD code);

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }
    HANDLE release()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        if (valid())
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// Nanoseconds since 1970 of a time the system gives in 100-nanosecond steps since 1601.
std::int64_t unixNanoseconds(std::int64_t fileTime);

// As the copies record it: volume serial number, file index, size and modification time.
FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION &info);

// The time of the entry's last change of any kind (content, attributes, name); 0 where the
// file system does not tell.
std::int64_t changedNanoseconds(HANDLE file);

} // namespace platform::win32
