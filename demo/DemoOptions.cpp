#include "DemoOptions.h"

#include "VantrelApp.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>

namespace
{
constexpr int largestField = 2000;

// What the parser would take or word badly, checked on the raw arguments for
// every option it knows: a second use of an option (the parser's own message
// counts values, "At Most 1 required but received 2"), a value after "=" for a
// flag (which the parser would read as true or false), and a value that is not
// a whole number for an option whose value is shown as N (which the range check
// would call out of range; a sign is left to the range check). Returns the error, or empty when there is none;
// everything else is left to the parser.
std::string checkArguments(const CLI::App& app, int argc, const char* const* argv)
{
    std::map<const CLI::Option*, int> uses;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const CLI::Option* option = app.get_option_no_throw(name);
        if (!option)
            continue;
        if (++uses[option] == 2)
            return name + " was given twice; give it once";
        if (option->get_expected_max() == 0)
        {
            if (equals != std::string::npos)
                return name + " takes no value (got " + argument + ")";
            continue;
        }
        const bool attached = equals != std::string::npos;
        if (!attached && i + 1 >= argc)
            continue; // the parser says the value is missing
        const std::string value = attached ? argument.substr(equals + 1) : argv[++i];
        const std::size_t digits = value.empty() || (value[0] != '-' && value[0] != '+') ? 0 : 1;
        if (option->get_type_name() == "N" &&
            (value.size() == digits || value.find_first_not_of("0123456789", digits) != std::string::npos))
            return name + ": expected a whole number, not '" + value + "'";
    }
    return {};
}
constexpr unsigned mostThreads = 1024;
}

DemoOptions::Outcome DemoOptions::parse(int argc, const char* const* argv, DemoOptions& options,
                                        std::string& message, std::string& usage)
{
    CLI::App app("A field of spinning cubes on the OGRE rendering library.", "vantrel");
    app.set_help_flag("-h,--help", "Print this usage and exit");
    app.add_option("--field", options.field, "An N x N field of cubes, N from 1 to " +
                                                 std::to_string(largestField) + " (default " +
                                                 std::to_string(VantrelApp::defaultFieldSize) + ")")
        ->check(CLI::Range(1, largestField).description(""))
        ->type_name("N");
    app.add_option("--threads", options.threads,
                   "Threads for the scene's update, culling and turns, the render thread included "
                   "(default 0: one per core the process may use; 1: the engine's own scene manager, "
                   "everything on one thread)")
        ->check(CLI::Range(0u, mostThreads).description(""))
        ->type_name("N");
    app.add_flag("--settings", options.settings, "Show the settings dialog even when ogre.cfg exists");
    usage = app.help();
    options.field = VantrelApp::defaultFieldSize;
    options.threads = 0;
    try
    {
        message = checkArguments(app, argc, argv);
        if (!message.empty())
            return Outcome::Error;
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp&)
    {
        return Outcome::Help;
    }
    catch (const CLI::ParseError& e)
    {
        message = e.what();
        // One line, whatever the parser made of it.
        for (char& c : message)
            if (c == '\n')
                c = ' ';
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
