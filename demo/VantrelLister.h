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
/// out among them. A key of its own, V, puts the camera at one of a few views
/// of the field in turn.
class VantrelLister : public Ogre::ExampleFrameListener
{
public:
    VantrelLister(Ogre::RenderWindow* window, Ogre::Camera* camera,
                  const std::vector<Ogre::Entity*>* cubes, parallelscene::WorkerPool* workers = nullptr);
    ~VantrelLister() override;

    bool frameStarted(const Ogre::FrameEvent& evt) override;

    /// The views that V goes through, in its order.
    enum class View
    {
        Start,      ///< where the camera was when the listener was made
        Above,      ///< the whole field, seen from straight above
        AlongARow,  ///< at the cubes' height, between the first two rows, looking along them
    };
    /// Puts the camera at `view`, made from where the cubes are now, and stops its motion.
    void showView(View view);

protected:
    const std::vector<Ogre::Entity*>* cubes; // the application's array; not owned
    parallelscene::WorkerPool* workers;      // not owned; null: every turn on this thread

private:
    View view = View::Start;
    Ogre::Vector3 startPosition;
    Ogre::Quaternion startOrientation;
    Ogre::Real startFarClip = 0;
};
