#include "heldrunfolders.h"

#include "platform/filesystem.h"

#include <chrono>
#include <system_error>

HeldRunFolders::Stamp HeldRunFolders::stampOf(const std::string &prefix)
{
    using namespace std::chrono_literals;
    Stamp stamp;
    std::error_code error;
    if (!std::filesystem::is_directory(prefix, error))
        return stamp;
    stamp.written = std::filesystem::last_write_time(prefix, error);
    stamp.tells = !error && stamp.written < std::filesystem::file_time_type::clock::now() - 3s;
    return stamp;
}

void HeldRunFolders::hold(const std::string &fromPrefix, const std::string &toPrefix)
{
    const Stamp from = stampOf(fromPrefix);
    const Stamp to = stampOf(toPrefix);
    if (m_held && fromPrefix == m_fromPrefix && toPrefix == m_toPrefix && from.tells && to.tells && from == m_from
        && to == m_to)
        return;
    // The file system lets go of what it held before it holds the folders anew.
    m_fileSystem.openRunFolders(fromPrefix, toPrefix);
    m_held = true;
    m_fromPrefix = fromPrefix;
    m_toPrefix = toPrefix;
    m_from = from;
    m_to = to;
}

void HeldRunFolders::release()
{
    if (!m_held)
        return;
    m_held = false;
    m_fileSystem.closeRunFolders();
}
