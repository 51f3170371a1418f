#pragma once

// The exit codes of the program in a terminal.
namespace exitcode {

inline constexpr int Done = 0;          // done, or nothing to do
inline constexpr int Incomplete = 1;    // the run's error ending, an undo done only in part, a plan that stops
inline constexpr int Refused = 2;       // refused before the review: a mistyped command, a run that cannot start
inline constexpr int Cancelled = 3;     // answered No at the question
inline constexpr int OutputFailed = 4;  // otherwise done, but what was to be shown on standard output or
                                        // standard error could not be written there (a full disk, say)
inline constexpr int HungUp = 129;      // stopped because its terminal went away: 128 + SIGHUP
inline constexpr int Interrupted = 130; // stopped by Ctrl-C: 128 + SIGINT, as shells report it
inline constexpr int Terminated = 143;  // stopped by the system: 128 + SIGTERM

} // namespace exitcode
