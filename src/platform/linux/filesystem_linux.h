#pragma once

#include "platform/filesystem.h"
#include "platform/linux/temporarykind.h"

#include <memory>

namespace platform {

std::unique_ptr<FileSystem> makeLinuxFileSystem(TemporaryKind temporaries);

} // namespace platform
