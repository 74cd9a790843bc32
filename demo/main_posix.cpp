// Entry point everywhere but Windows: a plain main. The error box is the
// platform adapter's desktop dialog (and standard error).

#include "DemoOptions.h"
#include "RunDemo.h"

int main(int argc, char** argv)
{
    DemoOptions options;
    const int exitCode = DemoOptions::parseOrReport(argc, argv, options);
    if (exitCode >= 0)
        return exitCode;
    return runDemo(options, "The demo reads them from its working directory: start it with scripts/run-demo, "
                            "or from build/run (cd build/run && ../vantrel)");
}
