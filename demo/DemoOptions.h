#pragma once

// The demo's command line, the same on every platform:
//
//   --field N    an N x N field of cubes, 1 to 2000 (default 250)
//   --threads N  threads for the scene, the render thread included (default
//                0: one per core the process may use; 1: the engine's own
//                scene manager and no thread of the program's own)
//   --settings   show the settings dialog even when ogre.cfg exists
//   -h, --help   the usage on standard output
//
// Parsed with CLI11. Every option may be given once; a flag takes no value;
// an option whose value is shown as N in the usage takes a whole number.

#include "VantrelApp.h"

#include <string>

struct DemoOptions
{
    int field = VantrelApp::defaultFieldSize;
    unsigned threads = 0;
    bool settings = false;

    enum class Outcome
    {
        Run,   // start the demo with these options
        Help,  // the usage was asked for: print it, exit 0
        Error, // a bad command line: print the error and the usage, exit 2
    };

    /// Reads the arguments (argv[0] is the program). On Error, `message` is a
    /// one-line error; `usage` is always the usage text.
    static Outcome parse(int argc, const char* const* argv, DemoOptions& options, std::string& message,
                         std::string& usage);

    /// Parses and, for --help or an error, prints what the outcome asks for.
    /// Returns -1 when the demo is to start, else the exit code.
    static int parseOrReport(int argc, const char* const* argv, DemoOptions& options);
};
