#pragma once

// The terminal the program was started from: whether a standard stream is one, how wide
// it is, the user's request to stop (Ctrl-C, or the system ending the program) and one
// line typed as an answer. Plain C++, so that the Windows implementation builds without Qt.

#include <optional>
#include <string>

namespace platform {

enum class StandardStream { Input, Output, Error };

// The stream is a terminal (a console on Windows), not a file, a pipe or nothing.
bool isTerminal(StandardStream stream);

// The width in characters of the terminal the stream writes to; nothing when the stream
// is no terminal or the width cannot be learned.
std::optional<int> terminalColumns(StandardStream stream);

// What asked the program to stop, the latest request first.
enum class Interrupt {
    None,
    Interrupted, // Ctrl-C on the terminal (SIGINT; on Windows also Ctrl-Break)
    Terminated,  // the system ends the program (SIGTERM; on Windows the console closing,
                 // the user logging off or the machine shutting down)
    HungUp,      // the terminal went away: closed, or its SSH connection dropped (SIGHUP)
};

// From here on a request to stop is recorded instead of ending the program at once.
// Without restarting: a request while readAnswerLine waits ends the wait. A hang-up that
// the program was started to ignore (nohup) stays ignored.
void catchInterrupts();

// The latest request to stop since catchInterrupts, or None. Safe to poll from any thread.
Interrupt interruptReceived();

// One line from standard input, with its line break; nothing at the end of the input, on
// an error, or when an interrupt ended the wait. On Linux the bytes as typed (the locale's
// encoding); on Windows UTF-8.
std::optional<std::string> readAnswerLine();

// Drops what was typed on the terminal and not read yet, so that the answer to a question is
// what is typed once it shows: the lines pasted together with the command that asks stay
// unread by it. Nothing when standard input is no terminal.
void discardTypedAhead();

} // namespace platform
