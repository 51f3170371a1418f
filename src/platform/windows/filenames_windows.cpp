#include "platform/filenames.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace platform {

namespace {

// Names the system takes for devices whatever the folder, with or without an extension.
bool isDeviceName(std::string_view name)
{
    const std::string_view base = name.substr(0, name.find('.'));
    std::string upper(base);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    while (!upper.empty() && upper.back() == ' ')
        upper.pop_back();
    static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(plain.begin(), plain.end(), upper) != plain.end())
        return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1'
        && upper[3] <= '9';
}

} // namespace

bool namePartIsSafe(std::string_view part)
{
    // "\" and "/" separate folders, ":" names a drive or a stream, the rest are wildcards
    // or quoting that the system refuses in a name.
    for (const char c : part) {
        if (static_cast<unsigned char>(c) < 32 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

bool isOneFileName(std::string_view name)
{
    // The system drops a trailing dot or space, so such a name would land on another one.
    return !name.empty() && name != "." && name != ".." && namePartIsSafe(name) && name.back() != '.'
        && name.back() != ' ' && !isDeviceName(name);
}

} // namespace platform
