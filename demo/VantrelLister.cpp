#include "VantrelLister.h"

#include "CubeNode.h"
#include "Deprecated.h"
#include "LeanDraw.h"
#include "ParallelSceneManager.h"
#include "VantrelApp.h"
#include "WorkerPool.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreSceneNode.h>
#include <OgreStringConverter.h>

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace Ogre;

namespace
{
// The pass is bound by memory, not by arithmetic: each cube's node sits in
// cache lines of its own. So it asks for them a few cubes before it needs them.
constexpr size_t lookAhead = 8;

// Cubes per piece when the turns are shared out among threads.
constexpr size_t turnGrain = 256;

// Turns the cubes of [begin, end) whose node is the plan's for that entry;
// true when some cube of the range was left (another node now, or a node
// that another entry turns, or one under another parent).
//
// A node made by the threaded scene manager notes the entity it carries, so
// where the planned node says it carries the cube, the cube's entity is not
// read at all; else the entity is asked which node it is on. Where the first
// cube is not found so, the entities are asked for too, twice as early as
// their nodes.
bool turnPlanned(Entity* const* cube, const Node* const* planned, size_t begin, size_t end, const Quaternion& turn)
{
    using vantrel::parallelscene::CubeNode;
    const auto carried = [&](size_t i) -> Node* {
        return planned[i] ? CubeNode::carrying(const_cast<Node*>(planned[i]), cube[i]) : nullptr;
    };
    const bool byNode = begin < end && carried(begin);
    bool left = false;
    for (size_t i = begin; i < end; ++i)
    {
        if (!byNode && i + 2 * lookAhead < end)
            CubeNode::prefetchParentOf(cube[i + 2 * lookAhead]);
        if (i + lookAhead < end && planned[i + lookAhead])
            CubeNode::prefetchForTurn(planned[i + lookAhead]);
        Node* node = carried(i);
        if (!node && planned[i] && cube[i]->getParentSceneNode() == planned[i])
            node = const_cast<Node*>(planned[i]);
        if (node)
            node->rotate(turn, Node::TS_LOCAL);
        else
            left = true;
    }
    return left;
}
}

VantrelLister::VantrelLister(RenderWindow* win, Camera* cam, const std::vector<Entity*>* cubeArray,
                             vantrel::parallelscene::ParallelSceneManager* sceneManager)
    : ExampleFrameListener(win, cam)
    , cubes(cubeArray)
    , scene(sceneManager)
{
    frameGraph.setStageName("spin pass");
    startPosition = cam->getDerivedPosition();
    startOrientation = cam->getDerivedOrientation();
    startFarClip = cam->getFarClipDistance();
    // The demo's own key: one more row of the framework's command table.
    commands.add({"V", "cycle the views", {OIS::KC_V, OIS::KC_UNASSIGNED}, vantrel::Trigger::Press, 0, [this] {
                      showView(static_cast<View>((static_cast<int>(view) + 1) % 3));
                      return true;
                  }});
    commands.add({"M", "serial or threaded scene update", {OIS::KC_M, OIS::KC_UNASSIGNED}, vantrel::Trigger::Press, 0, [this] {
                      switchSceneUpdate();
                      return true;
                  }});
    commands.add({"L", "lean or the engine's drawing", {OIS::KC_L, OIS::KC_UNASSIGNED}, vantrel::Trigger::Press, 0, [this] {
                      switchDrawing();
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

void VantrelLister::rollEach(Real seconds)
{
    for (Entity* cube : *cubes)
        if (SceneNode* node = cube->getParentSceneNode())
            node->roll(Radian(seconds), Node::TS_LOCAL);
}

bool VantrelLister::planHolds(const Node* parent) const
{
    // Nothing of the array, and no child of the parent, changed since the
    // plan was made. An entity moved to another node leaves its old node
    // asking for an update of its own, as under the engine's path, and is
    // noticed by the pass itself.
    const std::vector<Entity*>& now = *cubes;
    if (parent != plan.parent || now.size() != plan.entities.size() ||
        std::memcmp(now.data(), plan.entities.data(), now.size() * sizeof(Entity*)) != 0)
        return false;
    const auto& children = parent->getChildren();
    return children.size() == plan.children.size() &&
           std::memcmp(children.data(), plan.children.data(), children.size() * sizeof(Node*)) == 0;
}

void VantrelLister::makePlan(const Node* parent)
{
    const std::vector<Entity*>& now = *cubes;
    plan.parent = parent;
    plan.entities = now;
    plan.children.assign(parent->getChildren().begin(), parent->getChildren().end());
    plan.nodes.assign(now.size(), nullptr);
    // Each entry's node, if a child of the parent, by node.
    std::vector<std::pair<const Node*, size_t>> sorted;
    for (size_t i = 0; i < now.size(); ++i)
    {
        const SceneNode* node = now[i]->getParentSceneNode();
        if (node && node->getParent() == parent)
            sorted.emplace_back(node, i);
    }
    // One entry per node is turned on all threads; an entry that names a node
    // again is turned after it, on this thread, as the engine would turn the
    // node twice.
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < sorted.size(); ++k)
        if (k == 0 || sorted[k].first != sorted[k - 1].first)
            plan.nodes[sorted[k].second] = sorted[k].first;
    plan.unturned.clear();
    for (const Node* child : plan.children)
    {
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(child, size_t(0)));
        if (at == sorted.end() || at->first != child)
            plan.unturned.push_back(child);
    }
}

bool VantrelLister::frameStarted(const FrameEvent& evt)
{
    // The pass is the stage of its own in the frame-time graph.
    const vantrel::FrameTimeGraph::StageTimer timing = frameGraph.timeStage();

    const size_t count = cubes->size();
    if (count == 0)
        return true;
    Entity* const* cube = cubes->data();
    SceneNode* first = cube[0]->getParentSceneNode();
    Node* parent = first ? first->getParent() : nullptr;
    if (!scene || !scene->runsThreaded() || !parent)
    {
        rollEach(evt.timeSinceLastFrame);
        return true;
    }

    // Every cube changes in every frame. A turned node tells its parent, and a
    // parent that has not been told that all its children need updating keeps
    // each child that asks in an ordered set: one allocation per cube per frame,
    // and a walk of that set in the engine's update. So the parent (the root
    // scene node, for the whole field) hears first that all its children are
    // to be updated; the turns that follow then need no bookkeeping of their
    // own, the engine updates the children in one sweep of its child list, and
    // a turn writes only its own node, so the cubes are turned on all threads
    // at once.
    //
    // That makes the parent itself, and every child, count as moved: done only
    // where no listener then hears more than under the engine's path, that
    // is, where the parent's own update and that of each child that no cube
    // turns are quiet (checked on every frame: a listener can be set at any
    // time). Otherwise each cube is turned with Node::roll, one after the other.
    if (!planHolds(parent))
        makePlan(parent);
    bool quiet = vantrel::parallelscene::ownUpdateIsQuiet(*parent);
    for (size_t i = 0; quiet && i < plan.unturned.size(); ++i)
        quiet = vantrel::parallelscene::updatesQuietly(*plan.unturned[i]);
    if (!quiet)
    {
        rollEach(evt.timeSinceLastFrame);
        return true;
    }

    // The turn that Node::roll(angle, TS_LOCAL) applies, built once for all
    // cubes: the frame time in radians about the local Z axis.
    const Quaternion turn(Radian(evt.timeSinceLastFrame), Vector3::UNIT_Z);
    parent->needUpdate();
    const Node* const* planned = plan.nodes.data();
    std::atomic<bool> left{false};
    auto body = [&](size_t begin, size_t end) {
        if (turnPlanned(cube, planned, begin, end, turn))
            left.store(true, std::memory_order_relaxed);
    };
    scene->workers().forEach(count, turnGrain, body);
    if (!left.load(std::memory_order_relaxed))
        return true;

    // The cubes left (none in the demo's field): turned here, in array order,
    // as the engine turns them. A cube found on another node than the plan's
    // has moved between children of the parent: its old node is then no
    // longer turned, so the next frame plans again, and that node's update is
    // checked for being quiet like any other child that no cube turns.
    for (size_t i = 0; i < count; ++i)
    {
        SceneNode* node = cube[i]->getParentSceneNode();
        if (node && node != planned[i])
        {
            node->roll(Radian(evt.timeSinceLastFrame), Node::TS_LOCAL);
            if (planned[i])
                plan.parent = nullptr;
        }
    }
    return true;
}

void VantrelLister::switchSceneUpdate()
{
    if (!scene)
    {
        statusText = "Scene update and culling: the engine's serial code (one thread)";
        return;
    }
    scene->setThreaded(!scene->isThreaded());
    statusText = scene->isThreaded()
                     ? "Scene update and culling: threaded, " + StringConverter::toString(scene->threads()) + " threads"
                     : String("Scene update and culling: the engine's serial code");
}

void VantrelLister::switchDrawing()
{
    if (!leanDraw || !leanDraw->available())
    {
        statusText = "Drawing: the engine's";
        if (leanDraw)
            statusText += " (the lean way needs the fixed-function OpenGL render system)";
        return;
    }
    leanDraw->setEnabled(!leanDraw->isEnabled());
    statusText = leanDraw->isEnabled() ? "Drawing: lean, the engine's state once per run of cubes"
                                       : "Drawing: the engine's, every cube";
}
