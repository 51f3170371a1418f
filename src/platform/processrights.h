#pragma once

// What rights the program runs with, as the operating system tells. Plain C++, so that the
// Windows implementation builds without Qt.

namespace platform {

// The program runs with rights other than those of the user who started it: on Linux a
// set-user-ID executable (effective user not the real one). Windows has no such start, so
// there it never does.
bool runsWithBorrowedRights();

} // namespace platform
