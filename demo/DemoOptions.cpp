/*
 * Turns the command line into a DemoOptions and an outcome, then into printed text and an exit
 * code. The parser is bound to the caller's fields, so parsing writes straight into them. Usage
 * text is built before parsing, leaving it ready for whichever outcome follows.
 */
#include "DemoOptions.h"

#include "CommandLineRules.h"
#include "VantrelApp.h"

#include <cstdio>

namespace
{
constexpr int largestField = 2000;
constexpr unsigned mostThreads = 1024;
}

DemoOptions::Outcome DemoOptions::parse(int argc, const char* const* argv, DemoOptions& options,
                                        std::string& message, std::string& usage)
{
    CLI::App app("A field of spinning cubes on the OGRE rendering library.", "vantrel");
    app.set_help_flag("-h,--help", "Print this usage and exit");
    vantrel::commandline::addNumber(app, "--field", options.field, CLI::Range(1, largestField).description(""),
                           "An N x N field of cubes, N from 1 to " + std::to_string(largestField) + " (default " +
                               std::to_string(VantrelApp::defaultFieldSize) + ")");
    // The bounds are unsigned like the field; "-1" passes the whole-number check and is refused
    // here by the range.
    vantrel::commandline::addNumber(app, "--threads", options.threads, CLI::Range(0u, mostThreads).description(""),
                           "Threads for the scene's update, culling and turns, the render thread included "
                           "(default 0: one per core the process may use; 1: the engine's own scene manager, "
                           "everything on one thread)");
    vantrel::commandline::addFlag(app, "--settings", options.settings, "Show the settings dialog even when ogre.cfg exists");
    usage = app.help();
    // CLI11 writes only the options it was given, so these defaults must be in place before
    // parsing.
    options.field = VantrelApp::defaultFieldSize;
    options.threads = 0;
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp&)
    {
        return Outcome::Help;
    }
    catch (const CLI::ParseError& e)
    {
        message = vantrel::commandline::describeRefusal(app, e);
        return Outcome::Error;
    }
    return Outcome::Run;
}

int DemoOptions::parseOrReport(int argc, const char* const* argv, DemoOptions& options)
{
    std::string message, usage;
    switch (parse(argc, argv, options, message, usage))
    {
    case Outcome::Run:
        // Negative, so it cannot be confused with exit codes 0 and 2.
        return -1;
    case Outcome::Help:
        std::fputs(usage.c_str(), stdout);
        return 0;
    case Outcome::Error:
        break;
    }
    std::fprintf(stderr, "vantrel: %s\n%s", message.c_str(), usage.c_str());
    return 2;
}
