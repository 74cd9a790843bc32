// The recorded flight's file and its player: a flight written and read back is
// the same flight, bit for bit; a file that is not a flight is refused naming
// the line at fault; the player flies between the recorded frames by the
// clock and ends at the last one.

#include "FlightRecording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace Ogre;
using namespace vantrel;

namespace
{

const std::string header = std::string(flightHeader) + "\n";

// The times start at 0 and never fall, because the reader refuses a time below 0 or before the
// previous frame's.
Flight sample()
{
    // Values that a short decimal form would not give back exactly.
    Flight flight;
    // The axis must have unit length for the quaternion to have it too. The reader normalises
    // orientations, so one of another length could not come back equal.
    Quaternion turn(Radian(0.3f), Vector3(1, 2, 3).normalisedCopy());
    flight.push_back({0, Vector3(0, 1, -1), Quaternion::IDENTITY});
    flight.push_back({1.0 / 60, Vector3(0.1f, 1.0f / 3, -1e-7f), turn});
    flight.push_back({1.0 / 60 + 1.0 / 7, Vector3(-123456.789f, 3e10f, 0.5f), turn * turn});
    return flight;
}

TEST(FlightFile, WrittenAndReadBackIsTheSameFlight)
{
    const Flight written = sample();
    std::stringstream file;
    ASSERT_TRUE(writeFlight(file, written));
    EXPECT_EQ(file.str().substr(0, header.size()), header);

    Flight read;
    ASSERT_EQ(readFlight(file, read), "");
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i)
    {
        SCOPED_TRACE("frame " + std::to_string(i));
        // Exact comparisons, not near ones: a writer that dropped the last digits of a float or a
        // double would fail here.
        EXPECT_EQ(read[i].seconds, written[i].seconds);
        EXPECT_EQ(read[i].position, written[i].position);
        EXPECT_EQ(read[i].orientation, written[i].orientation);
    }
}

TEST(FlightFile, KeepsWhatIsReadableSkipsBlankAndCommentLinesAndNormalisesOrientations)
{
    // Orientations are in the order w, x, y, z. The first frame's 2 0 0 0 has length 2 and becomes
    // 1 0 0 0, the identity; the second's 0 0 0 3 becomes z = 1. The text also mixes CRLF with LF
    // endings, and tabs and repeated spaces between numbers.
    std::istringstream file(header + "\r\n# a note\n0 1 2 3  2 0 0 0\r\n\n  0.5\t1 2 3 0 0 0 3\n");
    Flight read;
    ASSERT_EQ(readFlight(file, read), "");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].position, Vector3(1, 2, 3));
    EXPECT_EQ(read[0].orientation, Quaternion::IDENTITY);
    EXPECT_EQ(read[1].seconds, 0.5);
    EXPECT_NEAR(read[1].orientation.z, 1, 1e-6);
}

TEST(FlightFile, RefusesWhatIsNotAFlightNamingTheLine)
{
    const struct
    {
        const char* what;
        std::string text;
        std::string problem; // the start of what is said
    } cases[] = {
        {"empty file", "", "line 1: empty, expected the header"},
        {"no header", "0 1 2 3 1 0 0 0\n", "line 1: not a flight file: expected the header"},
        {"another format", "vantrel-flight 2 seconds x y z qw qx qy qz\n", "line 1: flight file of format 2"},
        {"header alone", header, "line 1: no frames after the header"},
        {"too few numbers", header + "0 1 2 3 1 0 0 0\n0.1 1 2 3 1 0 0\n",
         "line 3: expected 8 numbers (seconds, x y z, qw qx qy qz), found 7"},
        {"too many numbers", header + "0 1 2 3 1 0 0 0 9\n", "line 2: expected 8 numbers"},
        {"a word", header + "0 1 two 3 1 0 0 0\n", "line 2: 'two' is not a number"},
        {"a number and more", header + "0 1 2x 3 1 0 0 0\n", "line 2: '2x' is not a number"},
        {"a decimal comma", header + "0 1,5 2 3 1 0 0 0\n", "line 2: '1,5' is not a number"},
        {"infinite", header + "0 1 2 inf 1 0 0 0\n", "line 2: 'inf' is not a number"},
        {"beyond a float", header + "0 1 2 1e39 1 0 0 0\n", "line 2: '1e39' is not a finite number"},
        {"time below 0", header + "-0.1 1 2 3 1 0 0 0\n", "line 2: the time -0.1 is below 0"},
        {"time going back", header + "0.5 1 2 3 1 0 0 0\n# note\n0.25 1 2 3 1 0 0 0\n",
         "line 4: the time 0.25 is before the previous frame's 0.5"},
        {"no orientation", header + "0 1 2 3 0 0 0 0\n", "line 2: the orientation has no length"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::istringstream file(c.text);
        // Starts with a frame in it, so the check for empty below shows that a refused file also
        // clears what the caller passed in.
        Flight read{{0, Vector3::ZERO, Quaternion::IDENTITY}};
        const std::string problem = readFlight(file, read);
        EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << problem;
        EXPECT_TRUE(read.empty());
    }
}

TEST(FlightFile, LoadNamesTheFileItCannotUse)
{
    Flight read;
    EXPECT_EQ(loadFlight("no-such-flight.txt", read), "cannot open the flight no-such-flight.txt");
    const std::string path = testing::TempDir() + "flight_test_bad.txt";
    {
        // The unnamed stream closes at the end of this statement, which puts the text on disk
        // before loadFlight opens the file.
        std::ofstream(path) << header << "0 1 2\n";
    }
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with this text.
    EXPECT_EQ(loadFlight(path, read).rfind(path + ", line 2: expected 8 numbers", 0), 0u);
    // Saves over the bad file: had its old text stayed, the load after it would be refused.
    ASSERT_EQ(saveFlight(path, sample()), "");
    ASSERT_EQ(loadFlight(path, read), "");
    EXPECT_EQ(read.size(), sample().size());
    std::remove(path.c_str());
}

TEST(FlightPlayer, FliesBetweenTheFramesByTheClockAndEndsAtTheLast)
{
    const Quaternion quarter(Degree(90), Vector3::UNIT_Y);
    // A flight recorded from 2 s on its own clock: the player counts from its first frame.
    FlightPlayer player({{2.0, Vector3(0, 0, 0), Quaternion::IDENTITY},
                         {3.0, Vector3(10, 0, 0), quarter},
                         {3.0, Vector3(20, 0, 0), quarter},
                         {4.0, Vector3(20, 4, 0), quarter}});
    Vector3 at;
    Quaternion facing;
    // Each step is added to the ones before, so the rows depend on their order. The third row is
    // 0.75 s in: 7.5 of 10 units and 67.5 of 90 degrees. The fourth is 1.25 s in, a quarter of the
    // way from y = 0 to y = 4. The steps are exact in binary, so the sum reaches the last frame at
    // exactly 2 s, and there flying turns false.
    const struct
    {
        double step;
        bool flying;
        Vector3 position;
        Degree yaw;
    } steps[] = {
        {0, true, Vector3(0, 0, 0), Degree(0)},
        {0.25, true, Vector3(2.5f, 0, 0), Degree(22.5f)},
        {0.5, true, Vector3(7.5f, 0, 0), Degree(67.5f)},
        // Two frames at one time: the later one holds from then on.
        {0.5, true, Vector3(20, 1, 0), Degree(90)},
        {0.5, true, Vector3(20, 3, 0), Degree(90)},
        {0.25, false, Vector3(20, 4, 0), Degree(90)},
        {1.0, false, Vector3(20, 4, 0), Degree(90)},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE("step " + std::to_string(s.step));
        EXPECT_EQ(player.step(s.step, at, facing), s.flying);
        EXPECT_LT(at.distance(s.position), 1e-4f) << at;
        // Tight enough to require turning at an even rate: blending the quaternions linearly and
        // normalising would give about 21.6 degrees instead of 22.5 in the second row.
        EXPECT_NEAR(facing.getYaw().valueDegrees(), s.yaw.valueDegrees(), 1e-3);
    }
}

}
