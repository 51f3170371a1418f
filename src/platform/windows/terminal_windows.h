#pragma once

// What the console implementation of the terminal shows its tests.

#include <windows.h>

namespace platform::windows {

// The handler catchInterrupts gives the console: it records the event as the request to stop.
BOOL WINAPI onConsoleControl(DWORD event);

// Back to no request received, as at the start.
void forgetInterrupt();

} // namespace platform::windows
