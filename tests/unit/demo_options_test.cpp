// The demo's command line: the values it accepts, up to the ends of each
// range, and those it refuses. What the refusal says is the end-to-end test's.

#include "DemoOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs DemoOptions::parse over a table of command lines and compares what comes back with the row.
// Each row's arguments go behind a program name into an argv of their own, and parse fills
// options, message and usage made for that row, so nothing carries over between rows. Option
// values are compared where a run is expected, and an expected error must give a message without a
// line break. The usage text is checked after every row, whatever its outcome.
TEST(DemoOptions, EachValueUpToTheEndsOfItsRangeIsTakenAndTheRestRefused)
{
    const struct
    {
        std::vector<const char*> args;
        DemoOptions::Outcome outcome;
        // Rows that expect Error or Help hold fillers here and in threads, which are not compared.
        // In a Run row an option left out has its default: 250 for field, 0 for threads.
        int field;
        unsigned threads;
        bool settings = false;
    } cases[] = {
        {{}, DemoOptions::Outcome::Run, 250, 0},
        {{"--field", "1"}, DemoOptions::Outcome::Run, 1, 0},
        {{"--field", "2000"}, DemoOptions::Outcome::Run, 2000, 0},
        {{"--field", "2001"}, DemoOptions::Outcome::Error, 0, 0},
        {{"--field", "0"}, DemoOptions::Outcome::Error, 0, 0},
        {{"--threads", "1"}, DemoOptions::Outcome::Run, 250, 1},
        {{"--threads", "0"}, DemoOptions::Outcome::Run, 250, 0},
        {{"--threads", "6", "--field", "40"}, DemoOptions::Outcome::Run, 40, 6},
        {{"--threads", "-1"}, DemoOptions::Outcome::Error, 0, 0},
        {{"--threads", "two"}, DemoOptions::Outcome::Error, 0, 0},
        {{"--threads", "1.5"}, DemoOptions::Outcome::Error, 0, 0},
        {{"--threads"}, DemoOptions::Outcome::Error, 0, 0},
        {{"--field", "+7"}, DemoOptions::Outcome::Run, 7, 0},
        {{"--field", "7x"}, DemoOptions::Outcome::Error, 0, 0},
        {{"--field", ""}, DemoOptions::Outcome::Error, 0, 0},
        {{"--field", "10", "--field", "10"}, DemoOptions::Outcome::Error, 0, 0},
        {{"--settings"}, DemoOptions::Outcome::Run, 250, 0, true},
        {{"--settings=true"}, DemoOptions::Outcome::Run, 250, 0, true},
        {{"--settings=false"}, DemoOptions::Outcome::Error, 0, 0},
        {{"--settings", "--settings"}, DemoOptions::Outcome::Error, 0, 0},
        {{"--help"}, DemoOptions::Outcome::Help, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Parsing starts behind argv[0], so the row without arguments still passes an argc of 1.
        std::vector<const char*> argv{"vantrel"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const char* arg : c.args)
            line += std::string(" ") + arg;
        SCOPED_TRACE("vantrel" + line);
        DemoOptions options;
        std::string message, usage;
        const auto outcome = DemoOptions::parse(int(argv.size()), argv.data(), options, message, usage);
        // Compared as int so that a failure prints numbers, with parse's own message behind them.
        EXPECT_EQ(int(outcome), int(c.outcome)) << message;
        if (c.outcome == DemoOptions::Outcome::Run)
        {
            EXPECT_EQ(options.field, c.field);
            EXPECT_EQ(options.threads, c.threads);
            EXPECT_EQ(options.settings, c.settings);
        }
        if (c.outcome == DemoOptions::Outcome::Error)
        {
            EXPECT_EQ(message.find('\n'), std::string::npos) << "not one line: " << message;
        }
        EXPECT_NE(usage.find("--threads N"), std::string::npos);
    }
}
