#pragma once

#include <OgreRoot.h>
#include <OgreWorkQueue.h>

namespace testing_support
{

/// Before the root is initialised: its work queue is to start no threads of
/// its own. The engine's worker threads write to its log, which has no lock,
/// as they start, at the same time as the test's thread (a race inside the
/// engine that tests/sanitizers/tsan.supp names); without them every thread
/// of the process beside the test's is ours, and a race between any two of
/// them is reported, not suppressed. (Nothing in these tests hands the work
/// queue a request.)
inline void startNoEngineWorkers(Ogre::Root& root)
{
    if (auto* queue = dynamic_cast<Ogre::DefaultWorkQueueBase*>(root.getWorkQueue()))
        queue->setWorkerThreadCount(0);
}

}
