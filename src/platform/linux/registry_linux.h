#pragma once

#include "platform/registry.h"
#include "platform/workerthreads.h"

#include <memory>
#include <string>

namespace platform {

// makeUserRegistry with the start of the thread that writes values to the disk given: where
// it cannot start, a value is written on the thread that sets it.
std::unique_ptr<Registry> makeLinuxRegistry(const std::string &storeFolder, StartThread startThread);

} // namespace platform
