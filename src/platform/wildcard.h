#pragma once

#include <string_view>

namespace platform {

// Windows-style wildcard match of one name, without regard to case: '*' any run,
// '?' one character, "*.*" every name, "*." names without a dot.
bool wildcardMatch(std::string_view pattern, std::string_view name);

} // namespace platform
