#include "VantrelLister.h"

#include "Deprecated.h"
#include "VantrelApp.h"
#include "WorkerPool.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreSceneNode.h>

#include <algorithm>

using namespace Ogre;

namespace
{
// The pass is bound by memory, not by arithmetic: each cube's entity and node
// sit in a cache line of their own, far from the others. So it asks for them a
// few cubes before it needs them, the entity (which holds the node's address)
// twice as early as the node, so that both are there when their turn comes.
constexpr size_t lookAhead = 8;

// Cubes per piece when the turns are shared out among threads.
constexpr size_t turnGrain = 256;

// Asks the processor to start loading [address, address + bytes) into its cache.
inline void prefetch(const void* address, size_t bytes)
{
#if defined(__GNUC__) || defined(__clang__)
    const char* p = static_cast<const char*>(address);
    for (size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(p + offset);
#else
    (void)address;
    (void)bytes;
#endif
}

// What the pass reads of an entity (its node's address) and of a node (its
// parent, its state flags and its orientation) lies near the start of each.
constexpr size_t entityHead = 128;
constexpr size_t nodeHead = 192;

// Turns cubes [begin, end) whose parent is `parent`, which has been told that
// all its children need updating; then a turn touches nothing but the cube's
// own node. True when some cube of the range has another parent (and was left).
bool turnChildrenOf(const Node* parent, Entity* const* cube, size_t begin, size_t end, const Quaternion& turn)
{
    bool otherParent = false;
    for (size_t i = begin; i < end; ++i)
    {
        if (i + 2 * lookAhead < end)
            prefetch(cube[i + 2 * lookAhead], entityHead);
        if (i + lookAhead < end)
            prefetch(cube[i + lookAhead]->getParentNode(), nodeHead);
        SceneNode* node = cube[i]->getParentSceneNode();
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
    startPosition = cam->getDerivedPosition();
    startOrientation = cam->getDerivedOrientation();
    startFarClip = cam->getFarClipDistance();
    // The demo's own key: one more row of the framework's command table.
    commands.add({"V", "cycle the views", {OIS::KC_V, OIS::KC_UNASSIGNED}, Trigger::Press, 0, [this] {
                      showView(static_cast<View>((static_cast<int>(view) + 1) % 3));
                      return true;
                  }});
}

void VantrelLister::showView(View next)
{
    view = next;
    // The field as it is: the box around every cube's position.
    Vector3 low = Vector3::ZERO, high = Vector3::ZERO;
    for (size_t i = 0; i < cubes->size(); ++i)
    {
        const Vector3& at = (*cubes)[i]->getParentSceneNode()->_getDerivedPosition();
        low = i == 0 ? at : Vector3(std::min(low.x, at.x), std::min(low.y, at.y), std::min(low.z, at.z));
        high = i == 0 ? at : Vector3(std::max(high.x, at.x), std::max(high.y, at.y), std::max(high.z, at.z));
    }
    const Real margin = VantrelApp::cubeSpacing;
    Vector3 position = startPosition;
    Quaternion orientation = startOrientation;
    Real farClip = startFarClip;
    const char* name = "the start";
    switch (view)
    {
    case View::Start:
        break;
    case View::Above:
    {
        // High enough that the whole field, and a cube's spacing around it,
        // is in the picture, looking straight down with the field's rows upright.
        const Real tangent = Math::Tan(camera->getFOVy() / 2);
        const Real height = std::max((high.z - low.z) / 2 + margin, ((high.x - low.x) / 2 + margin) /
                                                                        camera->getAspectRatio()) / tangent;
        position = Vector3((low.x + high.x) / 2, high.y + height, (low.z + high.z) / 2);
        orientation = Quaternion(Degree(-90), Vector3::UNIT_X);
        // The far plane moves out only as far as this view needs it, and only for it.
        farClip = std::max(startFarClip, height * 1.5f);
        name = "the whole field from above";
        break;
    }
    case View::AlongARow:
        // Between the first two rows, a little before the field, looking along them.
        position = Vector3(low.x + VantrelApp::cubeSpacing / 2, (low.y + high.y) / 2, low.z - 2 * margin);
        orientation = Quaternion(Degree(180), Vector3::UNIT_Y);
        name = "along a row";
        break;
    }
    ALLOW_DEPRECATED_BEGIN
    camera->setPosition(position);
    camera->setOrientation(orientation);
    ALLOW_DEPRECATED_END
    camera->setFarClipDistance(farClip);
    flight.stop();
    statusText = String("View: ") + name;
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
