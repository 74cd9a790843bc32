/*
 * Turns a flight into text and back, and plays it between its recorded frames. writeFlight and
 * readFlight work on streams, and saveFlight and loadFlight wrap them for files and put the path
 * into the message. Reading checks each line as it comes and stops at the first problem, so a
 * flight that gets through has at least one frame, times that do not go back and unit
 * orientations. FlightPlayer relies on that time order, because it searches forward only.
 */
#include "FlightRecording.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <utility>

namespace vantrel
{

const char* const flightHeader = "vantrel-flight 1 seconds x y z qw qx qy qz";

namespace
{
// The words of flightHeader after its name and format number.
constexpr int numbersPerLine = 8;

// The fewest digits that read back as the same value: 0.016667 rather than
// 0.016666999999999999.
template <typename T> std::string shortest(T value)
{
    char text[40];
    for (int digits = 6;; ++digits)
    {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        // The comparison is made in T, so a float 0.1 stops at "0.1" although the double nearest
        // to 0.1 differs from it. 17 digits are enough for a double, and the limit also ends the
        // loop for a NaN, which equals nothing.
        if (digits >= 17 || static_cast<T>(std::strtod(text, nullptr)) == value)
            return text;
    }
}

std::vector<std::string> wordsOf(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// A whole word as a number, in the C locale's notation whatever the program's.
bool number(const std::string& word, double& value)
{
    std::istringstream in(word);
    in.imbue(std::locale::classic());
    in >> value;
    // Something must be read and nothing may be left over: "12abc" yields 12 but leaves "abc" and
    // is refused.
    return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

std::string atLine(std::size_t line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}
}

bool writeFlight(std::ostream& out, const Flight& flight)
{
    out << flightHeader << '\n';
    for (const FlightFrame& f : flight)
    {
        out << shortest(f.seconds);
        // This order has to match the indices that readFlight takes its values from: v[1] to v[3]
        // for the position, v[4] to v[7] for w, x, y, z.
        for (Ogre::Real v : {f.position.x, f.position.y, f.position.z, f.orientation.w, f.orientation.x,
                             f.orientation.y, f.orientation.z})
            out << ' ' << shortest(v);
        out << '\n';
    }
    // Without the flush, a write error such as a full disk could show up only after the result was
    // returned.
    out.flush();
    return static_cast<bool>(out);
}

std::string readFlight(std::istream& in, Flight& flight)
{
    flight.clear();
    // Frames collect here and reach the caller only at the end, so an error halfway leaves the
    // caller's flight empty.
    Flight read;
    std::string line;
    std::size_t lineNumber = 0;
    bool header = false;
    const std::vector<std::string> expected = wordsOf(flightHeader);
    while (std::getline(in, line))
    {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> words = wordsOf(line);
        if (!header)
        {
            // Checked before the whole header, so a file of another format gets a message about
            // its format and is not called a foreign file.
            if (words.size() >= 2 && words[0] == expected[0] && words[1] != expected[1])
                return atLine(lineNumber, "flight file of format " + words[1] + "; this program reads format " +
                                           expected[1]);
            if (words != expected)
                return atLine(lineNumber, std::string("not a flight file: expected the header '") + flightHeader + "'");
            header = true;
            continue;
        }
        if (words.empty() || words[0][0] == '#')
            continue;
        if (words.size() != numbersPerLine)
            return atLine(lineNumber, "expected 8 numbers (seconds, x y z, qw qx qy qz), found " +
                                       std::to_string(words.size()));
        double v[numbersPerLine];
        for (int i = 0; i < numbersPerLine; ++i)
        {
            if (!number(words[i], v[i]))
                return atLine(lineNumber, "'" + words[i] + "' is not a number");
            // Poses are narrowed to Ogre::Real: where that is float, 1e39 is finite as a double
            // but infinite once stored. The time stays a double and needs only the first test.
            if (!std::isfinite(v[i]) || (i > 0 && !std::isfinite(static_cast<Ogre::Real>(v[i]))))
                return atLine(lineNumber, "'" + words[i] + "' is not a finite number");
        }
        if (v[0] < 0)
            return atLine(lineNumber, "the time " + words[0] + " is below 0");
        // Equal times are accepted.
        if (!read.empty() && v[0] < read.back().seconds)
            return atLine(lineNumber, "the time " + words[0] + " is before the previous frame's " +
                                       shortest(read.back().seconds));
        FlightFrame f;
        f.seconds = v[0];
        f.position = Ogre::Vector3(Ogre::Real(v[1]), Ogre::Real(v[2]), Ogre::Real(v[3]));
        f.orientation = Ogre::Quaternion(Ogre::Real(v[4]), Ogre::Real(v[5]), Ogre::Real(v[6]), Ogre::Real(v[7]));
        const Ogre::Real length = std::sqrt(f.orientation.Dot(f.orientation));
        // Written as a negation so that a NaN length is refused as well. Components so large that
        // their squares overflow give an infinite length.
        if (!(length > 0) || !std::isfinite(length))
            return atLine(lineNumber, "the orientation has no length");
        // Written unit quaternions read back as they were; others are made so.
        if (std::abs(length - 1) > 1e-6f)
            f.orientation = f.orientation * (1 / length);
        read.push_back(f);
    }
    // The loop ends at the end of the file and on a read error alike; bad() tells them apart, and
    // the line at fault is the one after the last line read.
    if (in.bad())
        return atLine(lineNumber + 1, "cannot be read");
    // The first line either sets header or returns, so this means that no line was read.
    if (!header)
        return atLine(1, std::string("empty, expected the header '") + flightHeader + "'");
    if (read.empty())
        return atLine(lineNumber, "no frames after the header");
    flight = std::move(read);
    return {};
}

std::string saveFlight(const std::string& path, const Flight& flight)
{
    std::ofstream out(path);
    if (!out || !writeFlight(out, flight))
        return "cannot write the flight " + path;
    return {};
}

std::string loadFlight(const std::string& path, Flight& flight)
{
    std::ifstream in(path);
    if (!in)
        return "cannot open the flight " + path;
    const std::string problem = readFlight(in, flight);
    return problem.empty() ? problem : path + ", " + problem;
}

FlightPlayer::FlightPlayer(Flight recorded)
    : frames(std::move(recorded))
{
}

bool FlightPlayer::step(double seconds, Ogre::Vector3& position, Ogre::Quaternion& orientation)
{
    if (frames.empty())
        return false;
    time += seconds;
    const double start = frames.front().seconds;
    // Passes every frame whose time has come, so one long step can skip several. next does not
    // move back, so steps should not be negative.
    while (next < frames.size() && frames[next].seconds - start <= time)
        ++next;
    if (next == frames.size())
    {
        position = frames.back().position;
        orientation = frames.back().orientation;
        return false;
    }
    // The first frame's offset is 0, so this case needs a time below 0.
    if (next == 0)
    {
        position = frames.front().position;
        orientation = frames.front().orientation;
        return true;
    }
    const FlightFrame& a = frames[next - 1];
    const FlightFrame& b = frames[next];
    const double span = b.seconds - a.seconds;
    // With frames at 0, 0.5 and 1 s and a time of 0.6, next is 2 and t is (0.6 - 0.5) / 0.5 = 0.2.
    const Ogre::Real t = span > 0 ? Ogre::Real((time - (a.seconds - start)) / span) : Ogre::Real(1);
    position = a.position + (b.position - a.position) * t;
    // A quaternion and its negative are the same rotation; the last argument keeps the camera from
    // turning the long way round between them.
    orientation = Ogre::Quaternion::Slerp(t, a.orientation, b.orientation, true);
    return true;
}

}
