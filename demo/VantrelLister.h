#pragma once

#include "ExampleFrameListener.h"

#include <vector>

namespace Ogre
{
class Entity;
}

/// The demo's frame listener: all of the framework listener's behaviour, and
/// at the start of every frame each cube turns about its own Z axis by the
/// frame time in radians.
class VantrelLister : public Ogre::ExampleFrameListener
{
public:
    VantrelLister(Ogre::RenderWindow* window, Ogre::Camera* camera,
                  const std::vector<Ogre::Entity*>* cubes);
    ~VantrelLister() override;

    bool frameStarted(const Ogre::FrameEvent& evt) override;

protected:
    const std::vector<Ogre::Entity*>* cubes; // the application's array; not owned
};
