#include "platform/processrights.h"

#include <unistd.h>

namespace platform {

bool runsWithBorrowedRights() { return ::geteuid() != ::getuid(); }

} // namespace platform
