#include "cli/commandline.h"
#include "windowmain.h"

int main(int argc, char *argv[])
{
    // Any argument means the terminal: it needs no display, and neither the settings nor
    // the single-instance lock of the window.
    if (argc > 1)
        return runCommandLine(argc, argv);

    return runWindow(argc, argv);
}
