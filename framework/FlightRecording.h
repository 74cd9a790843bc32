#pragma once

// A camera's flight as a list of frames, and its file: plain text, a header
// line, then one line per frame with the time since the flight began in
// seconds, the position (x y z) and the orientation (w x y z):
//
//     vantrel-flight 1 seconds x y z qw qx qy qz
//     0 0 1 -1 0.92388 -0.382683 0 0
//     0.016667 0 1 -1.016 0.92388 -0.382683 0 0
//
// Empty lines and lines that begin with '#' are skipped. A file that cannot be
// read as a flight is refused with the number of the line at fault. A player
// flies a flight by its own clock, between the recorded frames.

#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel
{

struct FlightFrame
{
    double seconds = 0; ///< since the flight's first frame
    Ogre::Vector3 position = Ogre::Vector3::ZERO;
    Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
};

using Flight = std::vector<FlightFrame>;

/// The header line that every flight file begins with.
extern const char* const flightHeader;

/// Writes the header and the frames, each number in as many digits as it
/// takes to read back the same value. False when the stream failed.
bool writeFlight(std::ostream& out, const Flight& flight);

/// Reads a flight written by writeFlight (or by hand). Returns an empty text
/// and the frames, or what is wrong as "line N: ..." and no frames: a missing
/// or foreign header, a line without exactly 8 numbers, a number that cannot
/// be read or is not finite, a time before the previous line's or below 0, an
/// orientation of length 0 (others are normalised), and a file without frames.
std::string readFlight(std::istream& in, Flight& flight);

/// The same for files: an empty text, or what went wrong, naming the file.
std::string saveFlight(const std::string& path, const Flight& flight);
std::string loadFlight(const std::string& path, Flight& flight);

/// Flies a flight by the clock: each step moves the flight's time on and
/// gives the pose at that time, between the two recorded frames around it
/// (the position in a straight line, the orientation by the shortest arc).
class FlightPlayer
{
public:
    /// Starts at the flight's first frame.
    explicit FlightPlayer(Flight recorded);

    /// Moves on by `seconds` and writes the pose there; false (and the last
    /// frame's pose) once the flight's end is reached.
    bool step(double seconds, Ogre::Vector3& position, Ogre::Quaternion& orientation);

    const Flight& flight() const { return frames; }

private:
    Flight frames;
    double time = 0;
    std::size_t next = 0; // the first frame later than `time`
};

}
