// The demo's own key, V: one row that the demo's listener adds to the
// framework's command table, which puts the camera at the start view, above
// the whole field and along a row at the cubes' height in turn, each made
// from where the field's cubes are, whatever the mouse did just before.

#include "FakeInput.h"
#include "FrameEvents.h"
#include "ListenerProbe.h"
#include "VantrelApp.h"
#include "VantrelLister.h"
#include "Workspace.h"

#include <Ogre.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Ogre;
using namespace vantrel;
using testing_support::Workspace;

namespace
{

/// The demo's listener with its status line in reach.
class ViewsLister : public VantrelLister
{
public:
    using VantrelLister::VantrelLister;
    using ExampleFrameListener::flight;
    using ExampleFrameListener::input;
    using ExampleFrameListener::statusText;
};

/// The demo at a field size of the test's choice, with that listener.
class ViewsApp : public VantrelApp
{
public:
    explicit ViewsApp(int field)
        : VantrelApp(field)
    {
    }
    using VantrelApp::camera;
    using VantrelApp::cubeEntities;
    using VantrelApp::prepare;

    ViewsLister& lister() { return dynamic_cast<ViewsLister&>(*frameListener); }

protected:
    void makeFrameListener() override
    {
        frameListener = new ViewsLister(window, camera, &cubeEntities);
        root->addFrameListener(frameListener);
    }
};

/// Where a point lies in the picture: x and y from -1 to 1 inside it, z below 1 in front of the far plane.
Vector3 inPicture(const Camera& camera, const Vector3& point)
{
    return camera.getProjectionMatrix() * (camera.getViewMatrix() * point);
}

TEST(DemoViews, VGoesAboveTheWholeFieldThenAlongARowThenBackToTheStart)
{
    // 400 x 400: seen whole from above only beyond the camera's far plane.
    for (int field : {10, 250, 400})
    {
        SCOPED_TRACE("field " + std::to_string(field));
        Workspace workspace;
        ViewsApp app(field);
        ASSERT_TRUE(app.prepare());
        Camera& camera = *app.camera;
        const Vector3 startPosition = camera.getDerivedPosition();
        const Quaternion startOrientation = camera.getDerivedOrientation();
        const Real startFarClip = camera.getFarClipDistance();

        const auto& rows = app.lister().commandTable().rows();
        const auto v = std::find_if(rows.begin(), rows.end(),
                                    [](const CommandTable::Row& row) { return row.command.keys[0] == OIS::KC_V; });
        ASSERT_NE(v, rows.end()) << "no row for V";
        EXPECT_EQ(Trigger::Press, v->command.trigger);
        EXPECT_STREQ("cycle the views", v->command.help);
        const Real last = (field - 1) * VantrelApp::cubeSpacing; // the field's far corner, x and z

        // Above: looking straight down; the four corner cubes in the
        // picture, the outermost near its edge.
        ASSERT_TRUE(v->command.action());
        EXPECT_TRUE(camera.getDerivedDirection().positionEquals(Vector3::NEGATIVE_UNIT_Y, 1e-5f));
        Real widest = 0;
        for (const Vector3& corner : {Vector3(0, 0, 0), Vector3(last, 0, 0), Vector3(0, 0, last), Vector3(last, 0, last)})
        {
            const Vector3 at = inPicture(camera, corner);
            EXPECT_LT(std::fabs(at.x), 1) << corner;
            EXPECT_LT(std::fabs(at.y), 1) << corner;
            EXPECT_LT(at.z, 1) << corner << " beyond the far plane";
            widest = std::max({widest, std::fabs(at.x), std::fabs(at.y)});
        }
        EXPECT_GT(widest, 0.75f) << "the field fills the picture";
        for (Entity* cube : app.cubeEntities)
            ASSERT_TRUE(camera.isVisible(cube->getWorldBoundingBox(true))) << "a cube out of view";
        EXPECT_EQ("View: the whole field from above", app.lister().statusText);

        // Along a row: at the cubes' height, between the first two rows,
        // before the field, looking along them; both rows in the picture, as
        // far as the far plane.
        ASSERT_TRUE(v->command.action());
        const Vector3 position = camera.getDerivedPosition();
        EXPECT_TRUE(camera.getDerivedDirection().positionEquals(Vector3::UNIT_Z, 1e-5f));
        EXPECT_NEAR(0, position.y, 1e-5f);
        EXPECT_GT(position.x, 0);
        EXPECT_LT(position.x, VantrelApp::cubeSpacing);
        EXPECT_LT(position.z, 0);
        const int farthest = std::min(field - 1, int(startFarClip / VantrelApp::cubeSpacing) - 10);
        for (int row : {0, 1})
            for (int j : {0, farthest})
                EXPECT_TRUE(camera.isVisible(app.cubeEntities[size_t(row * field + j)]->getWorldBoundingBox(true)))
                    << "row " << row << ", cube " << j;
        EXPECT_EQ("View: along a row", app.lister().statusText);
        EXPECT_EQ(startFarClip, camera.getFarClipDistance()) << "the far plane as it was, outside the view from above";

        ASSERT_TRUE(v->command.action());
        EXPECT_TRUE(camera.getDerivedPosition().positionEquals(startPosition, 1e-5f));
        EXPECT_TRUE(camera.getDerivedOrientation().equals(startOrientation, Radian(1e-5f)));
        EXPECT_EQ("View: the start", app.lister().statusText);
    }
}

// A camera under way when V is pressed stands still in the view it is put
// in: nothing is left for it to coast on.
TEST(DemoViews, TheCameraStandsStillInTheViewItIsPutIn)
{
    Workspace workspace;
    ViewsApp app(10);
    ASSERT_TRUE(app.prepare());
    ViewsLister& lister = app.lister();
    const auto& rows = lister.commandTable().rows();
    const auto v = std::find_if(rows.begin(), rows.end(),
                                [](const CommandTable::Row& row) { return row.command.keys[0] == OIS::KC_V; });
    ASSERT_NE(v, rows.end()) << "no row for V";

    // Flying forward at full speed, as after W held for a while.
    lister.flight.translation = Vector3(0, 0, -5);
    lister.flight.speedFactor = 1;
    ASSERT_TRUE(lister.frameRenderingQueued(frameOf(0.05f)));
    Camera& camera = *app.camera;
    const Vector3 underWay = camera.getDerivedPosition();
    ASSERT_TRUE(lister.frameRenderingQueued(frameOf(0.05f)));
    ASSERT_FALSE(camera.getDerivedPosition().positionEquals(underWay, 1e-3f)) << "the camera was not under way";

    ASSERT_TRUE(v->command.action());
    const Vector3 inTheView = camera.getDerivedPosition();
    for (int frame = 0; frame < 5; ++frame)
        ASSERT_TRUE(lister.frameRenderingQueued(frameOf(0.05f)));
    EXPECT_TRUE(camera.getDerivedPosition().positionEquals(inTheView, 1e-5f))
        << "the camera coasted on from " << inTheView << " to " << camera.getDerivedPosition();
}

// V pressed just after a mouse motion, both read in one frame: the motion
// came first, and the view is the view, not turned by it.
TEST(DemoViews, AMouseMotionJustBeforeVLeavesTheViewExactlyAsV)
{
    Workspace workspace;
    ViewsApp app(10);
    ASSERT_TRUE(app.prepare());
    ViewsLister& lister = app.lister();
    testing_support::FakeInputFactory factory;
    const testing_support::InputDoubles doubles = testing_support::useDoubles(lister.input, factory);
    Camera& camera = *app.camera;

    // The view from above, as V gives it with no motion before it.
    doubles.keyboard->tap(OIS::KC_V);
    ASSERT_TRUE(lister.frameRenderingQueued(frameOf(0.05f)));
    ASSERT_EQ("View: the whole field from above", lister.statusText);
    const Vector3 abovePosition = camera.getDerivedPosition();
    const Quaternion aboveOrientation = camera.getDerivedOrientation();
    // Along a row, then back at the start.
    for (int press = 0; press < 2; ++press)
    {
        doubles.keyboard->tap(OIS::KC_V);
        ASSERT_TRUE(lister.frameRenderingQueued(frameOf(0.05f)));
    }
    ASSERT_EQ("View: the start", lister.statusText);

    // With the right button (a slide) and without (a turn).
    for (bool slide : {false, true})
    {
        SCOPED_TRACE(slide ? "slide" : "turn");
        doubles.mouse->setButton(OIS::MB_Right, slide);
        doubles.mouse->move(240, 212);
        doubles.keyboard->tap(OIS::KC_V);
        ASSERT_TRUE(lister.frameRenderingQueued(frameOf(0.05f)));
        EXPECT_EQ("View: the whole field from above", lister.statusText);
        EXPECT_TRUE(camera.getDerivedPosition().positionEquals(abovePosition, 1e-5f)) << camera.getDerivedPosition();
        EXPECT_TRUE(camera.getDerivedOrientation().equals(aboveOrientation, Radian(1e-5f)))
            << camera.getDerivedOrientation();
        for (int press = 0; press < 2; ++press)
        {
            doubles.keyboard->tap(OIS::KC_V);
            ASSERT_TRUE(lister.frameRenderingQueued(frameOf(0.05f)));
        }
    }
    lister.releaseInput();
}

}

namespace
{
// V with cubes of the array taken off their nodes: the views are made from
// the cubes that are on a node, and nothing is read of a node a cube no
// longer has.
TEST(DemoViews, CubesTakenOffTheirNodesAreLeftOutOfTheViews)
{
    Workspace workspace;
    ViewsApp app(10);
    ASSERT_TRUE(app.prepare());
    const auto& rows = app.lister().commandTable().rows();
    const auto v = std::find_if(rows.begin(), rows.end(),
                                [](const CommandTable::Row& row) { return row.command.keys[0] == OIS::KC_V; });
    ASSERT_NE(v, rows.end()) << "no row for V";
    // The whole first row (x = 0) off its nodes: the field left starts at the second row.
    for (int j = 0; j < 10; ++j)
    {
        Entity* cube = app.cubeEntities[size_t(j)];
        cube->getParentSceneNode()->detachObject(cube);
    }
    ASSERT_TRUE(v->command.action());
    EXPECT_EQ("View: the whole field from above", app.lister().statusText);
    const Vector3 above = app.camera->getDerivedPosition();
    EXPECT_NEAR(above.x, (VantrelApp::cubeSpacing + 9 * VantrelApp::cubeSpacing) / 2, 1e-4f)
        << "over the middle of the cubes still on their nodes";
    ASSERT_TRUE(v->command.action());
    EXPECT_NEAR(app.camera->getDerivedPosition().x, VantrelApp::cubeSpacing * 1.5f, 1e-4f)
        << "between the first two rows on nodes";
    ASSERT_TRUE(v->command.action());

    // Every cube off its node: the views are made about the origin.
    for (Entity* cube : app.cubeEntities)
        if (SceneNode* node = cube->getParentSceneNode())
            node->detachObject(cube);
    for (int press = 0; press < 3; ++press)
        ASSERT_TRUE(v->command.action());
    EXPECT_EQ("View: the start", app.lister().statusText);
}
}
