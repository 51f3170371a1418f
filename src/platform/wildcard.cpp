#include "wildcard.h"

namespace platform {

bool wildcardMatch(std::string_view, std::string_view) { return false; }

} // namespace platform
