#include "platform/filenames.h"

namespace platform {

bool namePartIsSafe(std::string_view part)
{
    return part.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool isOneFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && namePartIsSafe(name);
}

} // namespace platform
