// Entry point on Windows: the GUI entry function. The error box is the
// system's message box (and standard error).

#include "DemoOptions.h"
#include "RunDemo.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

INT WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, INT)
{
    // The C runtime has already split the command line into __argc and
    // __argv, as it does for main, so both entry points read the same options.
    DemoOptions options;
    const int exitCode = DemoOptions::parseOrReport(__argc, __argv, options);
    if (exitCode >= 0)
        return exitCode;
    return runDemo(options, "The demo reads them from its working directory: start it in the folder "
                            "that holds vantrel.exe");
}
