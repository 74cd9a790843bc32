#include "VantrelLister.h"

#include "Deprecated.h"
#include "LeanDraw.h"
#include "ParallelSceneManager.h"
#include "VantrelApp.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreSceneNode.h>
#include <OgreStringConverter.h>

#include <algorithm>

using namespace Ogre;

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
    // The field as it is: the box around the position of every cube on a
    // node (a cube taken off its node is nowhere).
    Vector3 low = Vector3::ZERO, high = Vector3::ZERO;
    bool found = false;
    for (Entity* cube : *cubes)
    {
        const SceneNode* node = cube->getParentSceneNode();
        if (!node)
            continue;
        const Vector3& at = node->_getDerivedPosition();
        low = found ? Vector3(std::min(low.x, at.x), std::min(low.y, at.y), std::min(low.z, at.z)) : at;
        high = found ? Vector3(std::max(high.x, at.x), std::max(high.y, at.y), std::max(high.z, at.z)) : at;
        found = true;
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
    const vantrel::FrameTimeGraph::StageTimer timing = frameGraph.timeStage();

    // Every cube turns about its own Z axis by the frame time in radians.
    const Radian angle(evt.timeSinceLastFrame);
    if (scene)
        scene->rollEach(*cubes, angle);
    else
        for (Entity* cube : *cubes)
            if (SceneNode* node = cube->getParentSceneNode())
                node->roll(angle, Node::TS_LOCAL);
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
