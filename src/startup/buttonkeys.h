#pragma once

// Enter and the keypad's Enter press the push button that holds the keyboard, in every
// window of the program, as Space does. Dialogs do so already for their own buttons; the
// program's other windows do not by themselves. Safe to call for every window made.
namespace buttonkeys {

void pressFocusedButtonsOnEnter();

} // namespace buttonkeys
