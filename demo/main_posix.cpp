// Entry point everywhere but Windows: a plain main. The error box is the
// platform adapter's desktop dialog (and standard error).

#include "DemoOptions.h"
#include "RunDemo.h"

#include <string>

namespace
{
// A path as a shell takes it: as it is when it holds only plain characters,
// else in single quotes.
std::string forShell(const std::string& path)
{
    if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+") ==
        std::string::npos)
        return path;
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
}

int main(int argc, char** argv)
{
    DemoOptions options;
    const int exitCode = DemoOptions::parseOrReport(argc, argv, options);
    if (exitCode >= 0)
        return exitCode;
    // The checkout's own paths, so that the hint holds wherever it was started.
    const std::string runFolder = forShell(VANTREL_RUN_FOLDER);
    return runDemo(options, "The demo reads them from its working directory: start it with " +
                                forShell(VANTREL_CHECKOUT "/scripts/run-demo") + ", or from " + runFolder + " (cd " +
                                runFolder + " && ../vantrel)");
}
