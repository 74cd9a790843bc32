/*
 * Notes the camera's pose once a frame into a list that goes to a numbered text file, or moves the
 * camera along such a file. The two toggles switch modes, and each ends the other's mode before
 * starting its own, so a recording and a replay are not under way together. frame() then does the
 * work of the current mode. A replay takes its frames from disk through loadFlight, even for a
 * flight recorded a moment ago.
 */
#include "FlightRecorder.h"

#include "Deprecated.h"
#include "WriteProblems.h"

#include <OgreCamera.h>
#include <OgreLogManager.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace vantrel
{

namespace
{
// Room for a minute of frames at 60 a second: a longer recording grows its
// list now and then.
constexpr std::size_t framesReserved = 3600;

Ogre::String flightFile(unsigned number)
{
    return "flight_" + std::to_string(number) + ".txt";
}

bool exists(const Ogre::String& name)
{
    // The error code keeps a failed lookup from throwing, and symlink_status looks at a link
    // itself, so a link with a missing target still counts as a taken name.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(name, error));
}

Ogre::String seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", value);
    return text;
}
}

FlightRecorder::FlightRecorder(Ogre::Camera& flown)
    : camera(flown)
{
}

void FlightRecorder::note(double time)
{
    FlightFrame f;
    f.seconds = time;
    ALLOW_DEPRECATED_BEGIN
    f.position = camera.getPosition();
    f.orientation = camera.getOrientation();
    ALLOW_DEPRECATED_END
    flight.push_back(f);
}

Ogre::String FlightRecorder::toggleRecording()
{
    if (isRecording)
        return save();
    player.reset();
    flight.clear();
    flight.reserve(framesReserved);
    elapsed = 0;
    // The first frame has time 0, which makes the last frame's time the length of the flight.
    note(0);
    isRecording = true;
    return "Recording a flight: F9 ends it";
}

Ogre::String FlightRecorder::save()
{
    // Cleared before writing, so a failed save ends the recording too; fileName then still names
    // the earlier flight.
    isRecording = false;
    unsigned number = 1;
    while (exists(flightFile(number)))
        ++number;
    const Ogre::String name = flightFile(number);
    Ogre::String problem = saveFlight(name, flight);
    if (!problem.empty())
    {
        const Ogre::String reason = whyNotWritable(name);
        problem = "Flight not saved: " + name + (reason.empty() ? "" : ": " + reason) + ", in " + folderOf(name);
        Ogre::LogManager::getSingleton().logError(problem);
        std::cerr << problem << std::endl;
        return problem;
    }
    fileName = name;
    return "Flight saved: " + name + ", " + std::to_string(flight.size()) + " frames, " +
           seconds(flight.back().seconds);
}

Ogre::String FlightRecorder::toggleReplay()
{
    if (player)
    {
        player.reset();
        return "Replay stopped";
    }
    Ogre::String said;
    if (isRecording)
        said = save() + "; ";
    Ogre::String name = fileName;
    if (name.empty())
    {
        // The highest-numbered flight file in the working directory.
        for (unsigned number = 1; exists(flightFile(number)); ++number)
            name = flightFile(number);
        if (name.empty())
            return said + "No flight to replay: F9 records one";
    }
    Flight loaded;
    const Ogre::String problem = loadFlight(name, loaded);
    if (!problem.empty())
        return said + "Cannot replay " + problem;
    fileName = name;
    const Ogre::String length = seconds(loaded.back().seconds - loaded.front().seconds);
    player = std::make_unique<FlightPlayer>(std::move(loaded));
    bool ended = false;
    // isRecording is false by now, so this takes the replay branch and places the camera at once,
    // without waiting for the next frame.
    frame(0, ended); // from the first frame's pose on
    return said + "Replaying " + name + " (" + length + "): F10 stops it";
}

bool FlightRecorder::frame(Ogre::Real frameSeconds, bool& ended)
{
    ended = false;
    if (isRecording)
    {
        elapsed += frameSeconds;
        // With frames of 0.02 s the noted times run 0, 0.02, 0.04.
        note(elapsed);
        return false;
    }
    if (!player)
        return false;
    Ogre::Vector3 position;
    Ogre::Quaternion orientation;
    // At the end step() still writes the last pose, so the camera is set before the player is
    // dropped.
    ended = !player->step(frameSeconds, position, orientation);
    ALLOW_DEPRECATED_BEGIN
    camera.setPosition(position);
    camera.setOrientation(orientation);
    ALLOW_DEPRECATED_END
    if (ended)
        player.reset();
    return true;
}

}
