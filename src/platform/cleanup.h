#pragma once

#include <string>

namespace platform {

// Removes the hidden temporaries ('.quillet-tmp-' and six letters or digits) that a copy
// interrupted by a crash or a kill can leave in folder. Nothing else is touched. Meant for
// the start of a run, before its first copy into folder; answers false when the folder
// cannot be read.
bool removeLeftoverTemporaries(const std::string &folder);

} // namespace platform
