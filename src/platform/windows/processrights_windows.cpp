#include "platform/processrights.h"

namespace platform {

// A Windows program always runs as the user who started it, or as one the user chose to
// run it as (run as administrator, runas), never as the executable's owner.
bool runsWithBorrowedRights() { return false; }

} // namespace platform
