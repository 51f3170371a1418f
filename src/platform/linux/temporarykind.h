#pragma once

namespace platform {

// How a copy holds its data until it is published under the target name.
enum class TemporaryKind {
    // An unnamed O_TMPFILE where the file system offers it, a named one where it does not.
    Unnamed,
    // Always a hidden named temporary: the path taken on file systems without O_TMPFILE,
    // chosen here so that it can be exercised on any file system.
    Named,
};

} // namespace platform
