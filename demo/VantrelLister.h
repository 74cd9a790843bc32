#pragma once

#include "ExampleFrameListener.h"

#include <cstddef>
#include <vector>

namespace Ogre
{
class Entity;
}
namespace vantrel::parallelscene
{
class ParallelSceneManager;
}
namespace vantrel::leandraw
{
class LeanDraw;
}

/// The demo's frame listener: all of the framework listener's behaviour, and
/// at the start of every frame each cube turns about its own Z axis by the
/// frame time in radians. Given the threaded scene manager, it is asked to
/// turn them (on its threads while it runs threaded); else each cube is
/// turned with Node::roll, one after the other. Two keys of its own: V puts
/// the camera at one of a few views of the field in turn, and M switches the
/// scene manager between its threaded update and culling and the engine's
/// serial code, and L switches the cubes' drawing between the lean way and
/// the engine's.
class VantrelLister : public Ogre::ExampleFrameListener
{
public:
    VantrelLister(Ogre::RenderWindow* window, Ogre::Camera* camera, const std::vector<Ogre::Entity*>* cubes,
                  vantrel::parallelscene::ParallelSceneManager* scene = nullptr);
    ~VantrelLister() override;

    bool frameStarted(const Ogre::FrameEvent& evt) override;
    /// Switches the scene manager between its threaded update and culling and
    /// the engine's serial code, and says which on the status line. Does
    /// nothing without the threaded scene manager.
    void switchSceneUpdate();

    /// The views that V goes through, in its order.
    enum class View
    {
        Start,      ///< where the camera was when the listener was made
        Above,      ///< the whole field, seen from straight above
        AlongARow,  ///< at the cubes' height, between the first two rows, looking along them
    };
    /// Puts the camera at `view`, made from where the cubes are now, and stops its motion.
    void showView(View view);

    /// The lean drawing that L switches on and off; null (the default): L
    /// only says that the engine draws.
    void drawWith(vantrel::leandraw::LeanDraw* drawing) { leanDraw = drawing; }
    /// Switches the cubes' drawing between the lean way and the engine's, and
    /// says which on the status line.
    void switchDrawing();

protected:
    const std::vector<Ogre::Entity*>* cubes;     // the application's array; not owned
    vantrel::parallelscene::ParallelSceneManager* scene; // not owned; null: the engine's scene manager

private:
    vantrel::leandraw::LeanDraw* leanDraw = nullptr; // not owned
    View view = View::Start;
    Ogre::Vector3 startPosition;
    Ogre::Quaternion startOrientation;
    Ogre::Real startFarClip = 0;
};
