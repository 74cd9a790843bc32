#include "VantrelLister.h"

#include <OgreEntity.h>
#include <OgreSceneNode.h>

using namespace Ogre;

VantrelLister::VantrelLister(RenderWindow* win, Camera* cam, const std::vector<Entity*>* cubeArray)
    : ExampleFrameListener(win, cam)
    , cubes(cubeArray)
{
}

VantrelLister::~VantrelLister() = default;

bool VantrelLister::frameStarted(const FrameEvent& evt)
{
    const Radian angle(evt.timeSinceLastFrame);
    for (Entity* cube : *cubes)
        cube->getParentSceneNode()->roll(angle, Node::TS_LOCAL);
    return true;
}
