#pragma once

// The program started with arguments: a run, a dry run or an undo in the terminal, or the
// help and version texts. Needs no display, nor an application object. Answers
// the exit code.
int runCommandLine(int argc, char *argv[]);
