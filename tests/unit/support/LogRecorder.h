#pragma once

#include <OgreLog.h>

#include <mutex>
#include <utility>
#include <vector>

namespace testing_support
{

/// Every message written to a log it listens to, in order, with its level.
class LogRecorder : public Ogre::LogListener
{
public:
    // The engine's work-queue threads log their start from their own
    // threads, at any time after the root is made.
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level, bool, const Ogre::String&,
                       bool&) override
    {
        const std::lock_guard<std::mutex> hold(guard);
        messages.emplace_back(message, level);
    }
    /// True when a message recorded so far holds `part`.
    bool heard(const Ogre::String& part)
    {
        const std::lock_guard<std::mutex> hold(guard);
        for (const auto& message : messages)
            if (message.first.find(part) != Ogre::String::npos)
                return true;
        return false;
    }
    std::mutex guard;
    std::vector<std::pair<Ogre::String, Ogre::LogMessageLevel>> messages;
};

}
