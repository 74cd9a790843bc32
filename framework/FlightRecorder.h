#pragma once

// The camera's flight, recorded and replayed (keys F9 and F10 of the frame
// listener). A recording notes the camera's own position and orientation once
// a frame, with the time since it began, and is saved as flight_N.txt in the
// working directory, N the next number whose name no file has (an earlier
// flight is never written over). A replay flies the flight recorded last in
// this run, or else the highest-numbered flight file there, by the clock, and
// ends where the recording ended.

#include "FlightRecording.h"

#include <OgrePrerequisites.h>
#include <OgreString.h>

#include <memory>

namespace vantrel
{

class FlightRecorder
{
public:
    explicit FlightRecorder(Ogre::Camera& camera);

    /// Starts a recording from the camera's pose, or ends the one under way
    /// and saves it; a replay under way stops. Returns what the status line
    /// says ("Recording a flight: F9 ends it", "Flight saved: flight_1.txt,
    /// 240 frames, 4.0 s", or why it was not saved).
    Ogre::String toggleRecording();
    /// Starts a replay, or stops the one under way (a recording under way is
    /// saved first). Returns what the status line says.
    Ogre::String toggleReplay();

    /// Once a frame, after the camera's own motion: notes the pose while
    /// recording, puts the camera at the flight's pose while replaying. True
    /// when a replay moved the camera; `ended` says that it reached the end.
    bool frame(Ogre::Real seconds, bool& ended);

    bool recording() const { return isRecording; }
    bool replaying() const { return player != nullptr; }
    /// The file saved or replayed last; empty before either.
    const Ogre::String& lastFile() const { return fileName; }

private:
    void note(double seconds);
    Ogre::String save();

    Ogre::Camera& camera;
    Flight flight;
    bool isRecording = false;
    double elapsed = 0;
    std::unique_ptr<FlightPlayer> player;
    Ogre::String fileName;
};

}
