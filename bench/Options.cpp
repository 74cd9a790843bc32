/*
 * Declares the benchmark's command line once, in parser, and uses that one declaration for parsing
 * and for the help text. Each option is bound to a member of an Options object, so parsing writes
 * straight into it and leaves the defaults of options not given. The two tables turn short
 * command-line names into an engine name or a view, and their names are also what the parser
 * accepts. parseOptions looks the view up after parsing, while renderSystemName translates the
 * render system when asked.
 */
#include "Options.h"

#include "CommandLineRules.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench
{

namespace
{
// Upper bound of every numeric option. With warm-up and frames both at 1000000, the last measured
// frame has index 4000000, well within an int.
constexpr int largestCount = 1000000;

// The OpenGL render systems of the run folder's plugins.cfg, by the names
// the command line gives them: GL with its fixed-function pipeline, the other
// two with the engine's run-time shader system.
const std::map<std::string, std::string> renderSystems = {{"gl", "OpenGL Rendering Subsystem"},
                                                          {"gl3plus", "OpenGL 3+ Rendering Subsystem"},
                                                          {"gles2", "OpenGL ES 2.x Rendering Subsystem"}};
// The demo's views (key V), in its order, by their names on the command line.
const struct
{
    // A row added here is at once accepted by --view and found by parseOptions, as both walk this
    // table.
    const char* name;
    VantrelLister::View view;
} views[] = {{"start", VantrelLister::View::Start},
             {"above", VantrelLister::View::Above},
             {"row", VantrelLister::View::AlongARow}};

// The parser, writing into `options`.
std::unique_ptr<CLI::App> parser(Options& options)
{
    // The options keep references into `options`, so it must outlive the returned parser.
    auto app = std::make_unique<CLI::App>("Frame benchmark of the cube field.", "cube_bench");
    app->set_help_flag("-h,--help", "Print this usage and exit");
    vantrel::commandline::addNumber(*app, "--warmup", options.warmup, CLI::Range(0, largestCount),
                           "Frames rendered and not measured before each phase (default 100)");
    // Kept so that --flight can exclude it.
    CLI::Option* frames = vantrel::commandline::addNumber(*app, "--frames", options.frames, CLI::Range(1, largestCount),
                           "Measured frames per phase, still and spinning (default 600)");
    vantrel::commandline::addNumber(*app, "--field", options.field, CLI::Range(1, largestCount), "N x N cubes (default 250)");
    vantrel::commandline::addNumber(*app, "--threads", options.threads, CLI::Range(0, largestCount),
                           "Threads that update, cull and turn the field, the render thread included "
                           "(default 0: one per core the process may use; 1: the engine's generic scene manager "
                           "and no thread of the program's own)");
    app->add_option("--frame-log", options.frameLog,
                    "Also write every measured frame (phase, frame, frame ms, spin pass ms, allocations) "
                    "to FILE, one line each")
        ->type_name("FILE");
    // The map serves as the set of its keys: the option keeps the short key, such as "gl3plus",
    // and renderSystemName gives the engine's name.
    app->add_option("--render-system", options.renderSystem,
                    "The render system: gl (fixed function, the default), gl3plus or gles2 (shaders made by "
                    "the engine's run-time shader system)")
        ->check(CLI::IsMember(renderSystems));
    app->add_option("--draw", options.draw,
                    "How the cubes are drawn: lean (the demo's default, key L; with the fixed-function GL "
                    "render system and more than one thread) or engine (the engine's own drawing)")
        ->check(CLI::IsMember({"lean", "engine"}))
        ->type_name("PATH");
    std::vector<std::string> viewNames;
    for (const auto& v : views)
        viewNames.push_back(v.name);
    CLI::Option* view = app->add_option("--view", options.viewName,
                                        "The demo's view (key V) to measure in: start (default), above (the "
                                        "whole field from straight above) or row (along a row at the cubes' height)")
                            ->check(CLI::IsMember(viewNames))
                            ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
                            ->type_name("VIEW");
    // A flight brings its own camera path and its own length, so it is refused together with
    // --view or --frames.
    app->add_option("--flight", options.flight,
                    "Fly the camera along a flight recorded in the demo (F9) in each phase, one recorded frame "
                    "per measured frame (--frames is then the flight's length), and report the frame times "
                    "along it")
        ->check(CLI::ExistingFile)
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->excludes(view)
        ->excludes(frames)
        ->type_name("FILE");
    CLI::Option* graph = vantrel::commandline::addFlag(*app, "--graph", options.graph,
                                              "Show the frame-time graph (key G) from the first frame on");
    // Refused with --graph, since the turns set the graph's visibility on each frame.
    vantrel::commandline::addFlag(*app, "--graph-alternate", options.graphAlternate,
                         "Show and hide it every 20 frames, and compare the frames with it and without")
        ->excludes(graph);
    return app;
}
}

std::string renderSystemName(const std::string& key)
{
    const auto found = renderSystems.find(key);
    return found == renderSystems.end() ? std::string() : found->second;
}

void usage(std::FILE* out)
{
    // The parser needs an object to bind to even when only its help text is wanted.
    Options defaults;
    std::fputs(parser(defaults)->help().c_str(), out);
}

bool parseOptions(int argc, char** argv, Options& options, bool& help)
{
    const std::unique_ptr<CLI::App> app = parser(options);
    try
    {
        app->parse(argc, argv);
    }
    catch (const CLI::CallForHelp&)
    {
        // CallForHelp is itself a ParseError, so this handler has to come first. The function then
        // still returns true: the caller must set `help` to false beforehand and test it before
        // using the options.
        help = true;
    }
    catch (const CLI::ParseError& e)
    {
        std::fprintf(stderr, "cube_bench: %s\n", vantrel::commandline::describeRefusal(*app, e).c_str());
        return false;
    }
    // The name is the default or has passed the parser's check, so one row matches.
    for (const auto& v : views)
        if (options.viewName == v.name)
            options.view = v.view;
    return true;
}

}
