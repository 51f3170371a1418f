#pragma once

// The console of a program built for the window subsystem, which Windows starts without
// one: the terminal mode writes to and reads from the console it was started from.

namespace platform::windows {

// Joins the console of the process that started this one (cmd.exe, PowerShell, or the
// console launcher beside the program), when this one has none, and gives every standard
// stream that leads nowhere to it; a stream redirected to a file or a pipe stays so. The
// console then takes UTF-8, and the escape sequences that redraw the progress line, until
// the program ends. Nothing when there is no such console (a start from Explorer).
void useStartingConsole();

} // namespace platform::windows
