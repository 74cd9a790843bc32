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
    // Every cube changes in every frame. A turned node tells its parent, and a
    // parent that has not been told that all its children need updating keeps
    // each child that asks in an ordered set: one allocation per cube per frame,
    // and a walk of that set in the engine's update. So the parent (the root
    // scene node, for the whole field) hears first that all its children are
    // to be updated; the turns that follow then need no bookkeeping of their
    // own, and the engine updates the children in one sweep of its child list.
    Node* markedParent = nullptr;
    for (Entity* cube : *cubes)
    {
        SceneNode* node = cube->getParentSceneNode();
        Node* parent = node->getParent();
        if (parent != markedParent && parent)
        {
            parent->needUpdate();
            markedParent = parent;
        }
        node->roll(angle, Node::TS_LOCAL);
    }
    return true;
}
