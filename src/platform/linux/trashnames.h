#pragma once

#include <string>

namespace platform {

// The Path= value of a trash record: every byte outside letters, digits, "-._~" and "/"
// written as %XX.
std::string escapedTrashPath(const std::string &path);

// The name an entry gets in a trash's files/ on the given attempt (1, 2, ...): the name
// itself, then name.2, name.3 and so on. A name whose record name would pass the longest
// name a file system takes is shortened (at a character's boundary, keeping a short
// extension) and numbered: name~1.jpg, name~2.jpg, ...
std::string trashEntryName(const std::string &name, int attempt);

} // namespace platform
