#pragma once

#include "ExampleFrameListener.h"

#include <vector>

namespace Ogre
{
class Entity;
}
namespace parallelscene
{
class WorkerPool;
}

/// The demo's frame listener: all of the framework listener's behaviour, and
/// at the start of every frame each cube turns about its own Z axis by the
/// frame time in radians. Given a pool of worker threads, the turns are shared
/// out among them.
class VantrelLister : public Ogre::ExampleFrameListener
{
public:
    VantrelLister(Ogre::RenderWindow* window, Ogre::Camera* camera,
                  const std::vector<Ogre::Entity*>* cubes, parallelscene::WorkerPool* workers = nullptr);
    ~VantrelLister() override;

    bool frameStarted(const Ogre::FrameEvent& evt) override;

protected:
    const std::vector<Ogre::Entity*>* cubes; // the application's array; not owned
    parallelscene::WorkerPool* workers;      // not owned; null: every turn on this thread
};
