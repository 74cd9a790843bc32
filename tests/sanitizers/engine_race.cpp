// Two threads turn one engine node at once, with nothing between them: a data
// race inside the engine (Node::rotate reads and writes the node's
// orientation). Run in the ThreadSanitizer build, whose engine is
// instrumented, the sanitizer must report it; tests/sanitizers/expect-engine-race
// checks that it did, with the racing accesses inside the engine's core.
// Against an uninstrumented engine the program runs clean, and that test
// fails: the thread-safety stage would be blind inside the engine.
//
// It also prints the result beside the same turns made on one thread: the
// race can lose turns (seen on the uninstrumented engine), though not in
// every run.
//
//   engine_race [PLUGIN]   loads the engine plug-in PLUGIN (a path) first

#include <OgreLogManager.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

int main(int argc, char** argv)
{
    constexpr int turns = 20000;
    const Ogre::Radian step(0.0001f);

    // No log file and no echo; no plug-ins, no configuration.
    auto logs = std::make_unique<Ogre::LogManager>();
    logs->createLog("", true, false, true);
    auto root = std::make_unique<Ogre::Root>("", "", "");
    if (argc > 1)
        root->loadPlugin(argv[1]);
    Ogre::SceneManager* scene = root->createSceneManager();
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    Ogre::SceneNode* alone = scene->getRootSceneNode()->createChildSceneNode();
    // The first turn tells the parent, once; after it the threads only touch
    // the node itself.
    node->roll(step);
    alone->roll(step);

    std::atomic<int> started{0};
    auto turn = [&] {
        started.fetch_add(1);
        while (started.load() < 2)
        {
        }
        for (int i = 0; i < turns; ++i)
            node->roll(step);
    };
    std::thread first(turn), second(turn);
    first.join();
    second.join();
    for (int i = 0; i < 2 * turns; ++i)
        alone->roll(step);

    const Ogre::Quaternion raced = node->getOrientation(), serial = alone->getOrientation();
    std::printf("two threads: (%.6f %.6f %.6f %.6f), one thread: (%.6f %.6f %.6f %.6f)\n", raced.w, raced.x,
                raced.y, raced.z, serial.w, serial.x, serial.y, serial.z);
    return 0;
}
