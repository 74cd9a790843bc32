#include "VantrelLister.h"

#include "CubeNode.h"
#include "WorkerPool.h"

#include <OgreEntity.h>
#include <OgreSceneNode.h>

using namespace Ogre;

namespace
{
// The pass is bound by memory, not by arithmetic: each cube's node sits in
// cache lines of its own. So it asks for them a few cubes before it needs them.
constexpr size_t lookAhead = 8;

// Cubes per piece when the turns are shared out among threads.
constexpr size_t turnGrain = 256;

// Turns cubes [begin, end) whose parent is `parent`, which has been told that
// all its children need updating; then a turn touches nothing but the cube's
// own node. True when some cube of the range has another parent (and was left).
//
// A field built cube by cube has cube i on the parent's child i: when that
// child's node says it carries the cube, the cube's entity is not read at all
// (its node's address is all the turn wants of it).
bool turnChildrenOf(Node* parent, Entity* const* cube, size_t begin, size_t end, const Quaternion& turn)
{
    Node* const* child = parent ? parent->getChildren().data() : nullptr;
    const size_t children = parent ? parent->getChildren().size() : 0;
    // Where the first cube is not found so, the entities are asked for too,
    // twice as early as their nodes.
    const bool byChild = begin < children && parallelscene::CubeNode::carrying(child[begin], cube[begin]);
    bool otherParent = false;
    for (size_t i = begin; i < end; ++i)
    {
        if (byChild)
        {
            if (i + lookAhead < end && i + lookAhead < children)
                parallelscene::CubeNode::prefetchForTurn(child[i + lookAhead]);
        }
        else
        {
            if (i + 2 * lookAhead < end)
                parallelscene::CubeNode::prefetchParentOf(cube[i + 2 * lookAhead]);
            if (i + lookAhead < end)
                parallelscene::CubeNode::prefetchForTurn(cube[i + lookAhead]->getParentNode());
        }
        SceneNode* node = i < children ? parallelscene::CubeNode::carrying(child[i], cube[i]) : nullptr;
        if (!node)
            node = cube[i]->getParentSceneNode();
        if (node->getParent() == parent)
            node->rotate(turn, Node::TS_LOCAL);
        else
            otherParent = true;
    }
    return otherParent;
}
}

VantrelLister::VantrelLister(RenderWindow* win, Camera* cam, const std::vector<Entity*>* cubeArray,
                             parallelscene::WorkerPool* pool)
    : ExampleFrameListener(win, cam)
    , cubes(cubeArray)
    , workers(pool)
{
    frameGraph.setStageName("spin pass");
}

VantrelLister::~VantrelLister() = default;

bool VantrelLister::frameStarted(const FrameEvent& evt)
{
    // The pass is the stage of its own in the frame-time graph.
    const FrameTimeGraph::StageTimer timing = frameGraph.timeStage();

    // The turn that Node::roll(angle, TS_LOCAL) applies, built once for all
    // cubes: the frame time in radians about the local Z axis.
    const Quaternion turn(Radian(evt.timeSinceLastFrame), Vector3::UNIT_Z);
    Entity* const* cube = cubes->data();
    const size_t count = cubes->size();
    if (count == 0)
        return true;

    // Every cube changes in every frame. A turned node tells its parent, and a
    // parent that has not been told that all its children need updating keeps
    // each child that asks in an ordered set: one allocation per cube per frame,
    // and a walk of that set in the engine's update. So the parent (the root
    // scene node, for the whole field) hears first that all its children are
    // to be updated; the turns that follow then need no bookkeeping of their
    // own, and the engine updates the children in one sweep of its child list.
    // A turn then writes only its own node, so the cubes of that parent are
    // turned on all threads at once.
    Node* parent = cube[0]->getParentSceneNode()->getParent();
    if (parent)
        parent->needUpdate();
    bool otherParents = false;
    if (workers)
    {
        std::atomic<bool> left{false};
        auto body = [&](size_t begin, size_t end) {
            if (turnChildrenOf(parent, cube, begin, end, turn))
                left.store(true, std::memory_order_relaxed);
        };
        workers->forEach(count, turnGrain, body);
        otherParents = left.load(std::memory_order_relaxed);
    }
    else
    {
        otherParents = turnChildrenOf(parent, cube, 0, count, turn);
    }
    if (!otherParents)
        return true;

    // Cubes under other parents (none in the demo's field): each parent is
    // told first, then its cubes are turned, one after the other.
    Node* markedParent = parent;
    for (size_t i = 0; i < count; ++i)
    {
        SceneNode* node = cube[i]->getParentSceneNode();
        Node* other = node->getParent();
        if (other == parent)
            continue;
        if (other != markedParent && other)
        {
            other->needUpdate();
            markedParent = other;
        }
        node->rotate(turn, Node::TS_LOCAL);
    }
    return true;
}
