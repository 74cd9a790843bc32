// The demo's frame listener: every frame each cube's own node turns about its
// local Z axis by the frame time in radians, and everything the framework's
// listener does stays as it was. Against real nodes, a real root and a real GL
// window.

#include "EngineThreads.h"
#include "ParallelSceneManager.h"
#include "FrameEvents.h"
#include "VantrelApp.h"
#include "TestApplication.h"
#include "VantrelLister.h"
#include "Workspace.h"

#include <Ogre.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

using namespace Ogre;
using testing_support::Workspace;

namespace
{

Quaternion turnAboutZ(Real radians)
{
    return Quaternion(Radian(radians), Vector3::UNIT_Z);
}

// Component by component: q and -q are the same rotation, but a turn by an
// angle and by that angle less 2 pi are not the same quaternion, so this also
// tells a wrapped angle from the real one.
::testing::AssertionResult sameQuaternion(const Quaternion& actual, const Quaternion& expected, Real tolerance = 1e-6f)
{
    for (size_t i = 0; i < 4; ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance))
            return ::testing::AssertionFailure() << actual << " is not " << expected;
    return ::testing::AssertionSuccess();
}

bool sameBox(const AxisAlignedBox& a, const AxisAlignedBox& b, Real tolerance = 1e-4f)
{
    return a.getMinimum().positionEquals(b.getMinimum(), tolerance) &&
           a.getMaximum().positionEquals(b.getMaximum(), tolerance);
}

// The orientation that the engine derived for a node in its last scene-graph
// update. The public accessor would bring a stale value up to date on the spot
// and hide an update the engine never made; this reads the stored one.
struct EngineView : Node
{
    static const Quaternion& derivedOrientation(const Node& node)
    {
        return node.*(&EngineView::mDerivedOrientation);
    }
};

// The demo application with its members in reach. With `fewCubes` it builds a
// handful of cubes of its own instead of the whole field: one turned and
// stretched beforehand, so that "about its own Z axis" differs from the
// parent's, and one that no entry of the array names.
class SpinApp : public VantrelApp
{
public:
    using VantrelApp::cubeEntities;
    using VantrelApp::prepare;
    using VantrelApp::root;
    using VantrelApp::sceneManager;
    using VantrelApp::window;

    bool fewCubes = false;
    bool leaveArrayEmpty = false;
    std::vector<SceneNode*> nodes; // the few cubes' nodes, in the order made
    std::vector<FrameListener*> extraListeners;

    // Four threads whatever the machine has, so that the threaded spin pass
    // is the one tested also where the process may use one core only.
    SpinApp() : VantrelApp(defaultFieldSize, 4) {}

    VantrelLister& lister() { return dynamic_cast<VantrelLister&>(*frameListener); }
    bool spinsThreaded() const
    {
        const auto* parallel = dynamic_cast<const vantrel::parallelscene::ParallelSceneManager*>(sceneManager);
        return parallel && parallel->runsThreaded();
    }

protected:
    bool openRenderWindow() override
    {
        testing_support::startNoEngineWorkers(*root);
        return VantrelApp::openRenderWindow();
    }

    void buildScene() override
    {
        if (!fewCubes)
        {
            VantrelApp::buildScene();
            return;
        }
        const struct
        {
            Vector3 position;
            Vector3 scale;
            Quaternion orientation;
            bool inArray;
        } cubes[] = {
            {{1, 0, 2}, {0.2f, 0.2f, 0.2f}, Quaternion::IDENTITY, true},
            {{3, 0, 0}, {0.2f, 0.5f, 1}, Quaternion(Degree(90), Vector3::UNIT_X) * Quaternion(Degree(30), Vector3::UNIT_Y), true},
            {{0, 4, 0}, {1, 1, 1}, Quaternion::IDENTITY, true},
            {{5, 5, 5}, {1, 1, 1}, Quaternion::IDENTITY, false},
        };
        for (const auto& c : cubes)
        {
            Entity* cube = sceneManager->createEntity("Cube_d.mesh");
            SceneNode* node = sceneManager->getRootSceneNode()->createChildSceneNode(c.position, c.orientation);
            node->setScale(c.scale);
            node->attachObject(cube);
            nodes.push_back(node);
            if (c.inArray && !leaveArrayEmpty)
                cubeEntities.push_back(cube);
        }
    }

    void makeFrameListener() override
    {
        VantrelApp::makeFrameListener();
        for (FrameListener* extra : extraListeners)
            root->addFrameListener(extra);
    }
};

struct NodeState
{
    Vector3 position;
    Vector3 scale;
    Quaternion orientation;
};

std::vector<NodeState> stateOf(const std::vector<SceneNode*>& nodes)
{
    std::vector<NodeState> states;
    for (const SceneNode* node : nodes)
        states.push_back({node->getPosition(), node->getScale(), node->getOrientation()});
    return states;
}

// The entity on each of these nodes (one each), in their order.
std::vector<Entity*> entitiesOf(const std::vector<SceneNode*>& nodes)
{
    std::vector<Entity*> entities;
    for (SceneNode* node : nodes)
        entities.push_back(static_cast<Entity*>(node->getAttachedObjects()[0]));
    return entities;
}

} // namespace

TEST(CubeSpin, EmptyArrayTurnsNothingAndReturnsTrue)
{
    Workspace workspace;
    SpinApp app;
    app.fewCubes = true;
    app.leaveArrayEmpty = true;
    ASSERT_TRUE(app.prepare());
    ASSERT_TRUE(app.cubeEntities.empty());
    const std::vector<NodeState> before = stateOf(app.nodes);

    EXPECT_TRUE(app.lister().frameStarted(frameOf(1.5f)));

    const std::vector<NodeState> after = stateOf(app.nodes);
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_EQ(after[i].orientation, before[i].orientation) << "cube " << i;
        EXPECT_EQ(after[i].position, before[i].position) << "cube " << i;
    }
}

TEST(CubeSpin, EachFrameTurnsEveryListedCubeAboutItsOwnZAxisByTheFrameTime)
{
    Workspace workspace;
    SpinApp app;
    app.fewCubes = true;
    ASSERT_TRUE(app.prepare());
    const std::vector<NodeState> start = stateOf(app.nodes);

    const struct
    {
        const char* what;
        Real seconds;
    } frames[] = {
        {"a zero frame changes nothing", 0},
        {"an ordinary frame", 0.016f},
        {"a ten-second frame turns by ten radians, neither clamped nor wrapped", 10},
    };
    for (const auto& frame : frames)
    {
        SCOPED_TRACE(frame.what);
        for (size_t i = 0; i < app.nodes.size(); ++i)
            app.nodes[i]->setOrientation(start[i].orientation);

        EXPECT_TRUE(app.lister().frameStarted(frameOf(frame.seconds)));

        const std::vector<NodeState> now = stateOf(app.nodes);
        for (size_t i = 0; i < now.size(); ++i)
        {
            SCOPED_TRACE("cube " + std::to_string(i));
            const bool listed = i < app.cubeEntities.size();
            if (frame.seconds == 0 || !listed)
                EXPECT_EQ(now[i].orientation, start[i].orientation);
            else // a turn in the cube's own frame: composed on the right of its orientation
                EXPECT_TRUE(sameQuaternion(now[i].orientation, start[i].orientation * turnAboutZ(frame.seconds)));
            EXPECT_EQ(now[i].position, start[i].position);
            EXPECT_EQ(now[i].scale, start[i].scale);
        }
    }
    // The unturned cube with the ten-second turn, in numbers: cos 5 and sin 5.
    EXPECT_TRUE(sameQuaternion(app.nodes[0]->getOrientation(), Quaternion(std::cos(5.0f), 0, 0, std::sin(5.0f))));
}

// The threaded pass turns the node its plan has for each entry of the array;
// an array in another order than the parent's children, or with a cube left
// out, must still turn exactly the listed cubes.
TEST(CubeSpin, TheListedCubesAreTurnedWhateverTheOrderOfTheParentsChildren)
{
    Workspace workspace;
    SpinApp app;
    app.fewCubes = true;
    ASSERT_TRUE(app.prepare());
    ASSERT_TRUE(app.spinsThreaded());
    const std::vector<Entity*> entity = entitiesOf(app.nodes);
    app.cubeEntities = {entity[2], entity[0], entity[3]}; // not cube 1
    const std::vector<NodeState> start = stateOf(app.nodes);

    EXPECT_TRUE(app.lister().frameStarted(frameOf(0.5f)));

    const std::vector<NodeState> now = stateOf(app.nodes);
    for (size_t i = 0; i < now.size(); ++i)
    {
        SCOPED_TRACE("cube " + std::to_string(i));
        if (i == 1)
            EXPECT_EQ(now[i].orientation, start[i].orientation);
        else
            EXPECT_TRUE(sameQuaternion(now[i].orientation, start[i].orientation * turnAboutZ(0.5f)));
    }
}

// A cube's entity moved to another child of the parent leaves its old node
// unturned. The engine's path then updates that node once, for the entity
// taken off it, and never again; the threaded pass, which tells the parent
// that all its children are to be updated, must notice that the node is no
// longer turned, or a listener on it hears of an update in every frame.
TEST(CubeSpin, ANodeWhoseCubeMovedAwayIsNotUpdatedAgainAndAgain)
{
    struct Count : Node::Listener
    {
        int updates = 0;
        void nodeUpdated(const Node*) override { ++updates; }
    } count;
    Workspace workspace;
    SpinApp app;
    app.fewCubes = true;
    ASSERT_TRUE(app.prepare());
    ASSERT_TRUE(app.spinsThreaded());
    ASSERT_TRUE(app.root->renderOneFrame(0.1f));
    Entity* moved = app.cubeEntities[2];
    app.nodes[2]->detachObject(moved);
    app.nodes[3]->attachObject(moved);
    app.nodes[2]->setListener(&count);
    for (int frame = 0; frame < 5; ++frame)
        ASSERT_TRUE(app.root->renderOneFrame(0.1f));
    app.nodes[2]->setListener(nullptr);
    EXPECT_LE(count.updates, 1) << "the empty node was updated in " << count.updates << " of 5 frames";
}

// Every cube of the array on a child of the root, in the order of the root's
// children, as in the demo's field: the turn's plan then keeps no copy of
// the array, of its nodes or of the children, and reads the root's list. A
// child taken off and put back (as many children, in another order) must
// make it plan again at once, not turn the cubes by the nodes of the old
// order; entries of the array changed after the plan (two swapped, one
// naming another's cube) must turn each cube as Node::roll turns it for
// every entry that names it, and the next frame plans again.
TEST(CubeSpin, ThePlanWithoutCopiesSeesTheRootsChildrenAndTheArrayChange)
{
    const struct
    {
        const char* change;
        bool children; // else the array
        int turns[4];  // of each cube in the frame after the change
        std::uint64_t plansThatFrame, plansTheNext;
    } cases[] = {
        {"a child taken off the root and put back", true, {1, 1, 1, 1}, 1, 1},
        {"entries swapped, one naming another's cube", false, {1, 1, 2, 0}, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.change);
        Workspace workspace;
        SpinApp app;
        app.fewCubes = true;
        ASSERT_TRUE(app.prepare());
        ASSERT_TRUE(app.spinsThreaded());
        app.cubeEntities = entitiesOf(app.nodes);
        const std::vector<Entity*> entity = app.cubeEntities;
        const auto& counters =
            dynamic_cast<vantrel::parallelscene::ParallelSceneManager&>(*app.sceneManager).counters();
        ASSERT_TRUE(app.root->renderOneFrame(0.25f));
        const std::uint64_t plans = counters.turnPlansMade, rolled = counters.cubesRolled;

        if (c.children)
        {
            SceneNode* root = app.sceneManager->getRootSceneNode();
            root->removeChild(app.nodes[1]);
            root->addChild(app.nodes[1]);
        }
        else
            app.cubeEntities = {entity[1], entity[0], entity[2], entity[2]};
        const std::vector<NodeState> start = stateOf(app.nodes);
        ASSERT_TRUE(app.root->renderOneFrame(0.5f));
        const std::vector<NodeState> now = stateOf(app.nodes);
        for (size_t i = 0; i < now.size(); ++i)
        {
            Quaternion expected = start[i].orientation;
            for (int k = 0; k < c.turns[i]; ++k)
                expected = expected * turnAboutZ(0.5f);
            EXPECT_TRUE(sameQuaternion(now[i].orientation, expected)) << "cube " << i;
        }
        EXPECT_EQ(counters.turnPlansMade, plans + c.plansThatFrame);
        if (c.children)
        {
            EXPECT_EQ(counters.cubesRolled, rolled) << "cubes turned one by one: the old plan was used";
        }
        ASSERT_TRUE(app.root->renderOneFrame(0.5f));
        EXPECT_EQ(counters.turnPlansMade, plans + c.plansTheNext);
    }
}

// Two real frames of the whole field through the root, then every cube checked,
// both as the demo set it and as the engine derived it for drawing.
TEST(CubeSpin, AfterFramesOfAQuarterAndAHalfSecondEveryCubeOfTheFieldIsTurnedBy075)
{
    Workspace workspace;
    SpinApp app;
    ASSERT_TRUE(app.prepare());
    ASSERT_EQ(app.cubeEntities.size(), 62500u);

    ASSERT_TRUE(app.root->renderOneFrame(0.25f));
    ASSERT_TRUE(app.root->renderOneFrame(0.5f));

    const Quaternion expected = turnAboutZ(0.75f);
    const Quaternion first = app.cubeEntities.front()->getParentSceneNode()->getOrientation();
    EXPECT_TRUE(sameQuaternion(first, expected));
    EXPECT_TRUE(sameQuaternion(EngineView::derivedOrientation(*app.cubeEntities.front()->getParentSceneNode()), expected));

    const AxisAlignedBox meshBox = app.cubeEntities.front()->getBoundingBox();
    size_t different = 0, moved = 0, notDerived = 0, wrongBounds = 0;
    std::ostringstream firstFault;
    for (size_t k = 0; k < app.cubeEntities.size(); ++k)
    {
        const SceneNode* node = app.cubeEntities[k]->getParentSceneNode();
        const Vector3 cell(Real(k / 250) * 0.5f, 0, Real(k % 250) * 0.5f);
        AxisAlignedBox box = meshBox;
        Affine3 placed;
        placed.makeTransform(cell, Vector3(0.2f), expected);
        box.transform(placed);

        const bool same = node->getOrientation() == first;
        const bool inPlace = node->getPosition() == cell && node->getScale() == Vector3(0.2f, 0.2f, 0.2f);
        const bool derived = sameQuaternion(EngineView::derivedOrientation(*node), expected);
        const bool bounded = sameBox(node->_getWorldAABB(), box);
        different += !same;
        moved += !inPlace;
        notDerived += !derived;
        wrongBounds += !bounded;
        if ((!same || !inPlace || !derived || !bounded) && firstFault.str().empty())
            firstFault << "first fault at entry " << k << ": orientation " << node->getOrientation() << ", position "
                       << node->getPosition() << ", scale " << node->getScale() << ", derived "
                       << EngineView::derivedOrientation(*node) << ", world bounds " << node->_getWorldAABB();
    }
    EXPECT_EQ(different, 0u) << firstFault.str();
    EXPECT_EQ(moved, 0u) << firstFault.str();
    EXPECT_EQ(notDerived, 0u) << "the engine's own update did not carry the turn: " << firstFault.str();
    EXPECT_EQ(wrongBounds, 0u) << "the bounds the engine culls with are not the turned cube's: " << firstFault.str();
}

// ---------------------------------------------------------------------------
// What the framework's listener does stays: a closed window or Escape ends the
// render loop of the demo itself, which spins its field meanwhile.

namespace
{

// Does something to the running demo once its first frames are out, then
// counts frames until the loop ends; ends the loop itself, and says so, if
// nothing else has done that within ten seconds.
struct Operator : FrameListener
{
    std::function<void()> act;
    bool acted = false;
    int frames = 0;
    int framesAfterAct = 0;
    bool gaveUp = false;
    std::chrono::steady_clock::time_point actedAt;

    bool frameStarted(const FrameEvent&) override
    {
        ++frames;
        if (frames == 3)
        {
            act();
            acted = true;
            actedAt = std::chrono::steady_clock::now();
        }
        if (frames > 3)
        {
            ++framesAfterAct;
            if (std::chrono::steady_clock::now() - actedAt > std::chrono::seconds(10))
            {
                gaveUp = true;
                return false;
            }
        }
        return true;
    }
};

void expectTheFieldTurned(SpinApp& app)
{
    ASSERT_EQ(app.cubeEntities.size(), 62500u);
    const Quaternion first = app.cubeEntities.front()->getParentSceneNode()->getOrientation();
    EXPECT_NE(first, Quaternion::IDENTITY) << "the demo's listener did not spin the field";
    EXPECT_EQ(app.cubeEntities.back()->getParentSceneNode()->getOrientation(), first);
}

} // namespace

TEST(CubeSpinInheritedBehaviour, ClosingTheWindowEndsTheLoop)
{
    Workspace workspace;
    SpinApp app;
    Operator user;
    user.act = [&] { ASSERT_TRUE(testing_support::requestClose(app.window)); };
    app.extraListeners.push_back(&user);
    app.run();

    ASSERT_TRUE(user.acted) << "the loop ended before the window was closed";
    EXPECT_FALSE(user.gaveUp) << "the loop went on after the window was closed";
    EXPECT_TRUE(app.window->isClosed());
    EXPECT_LE(user.framesAfterAct, 5);
    expectTheFieldTurned(app);
}

TEST(CubeSpinInheritedBehaviour, EscapeEndsTheLoop)
{
    Workspace workspace;
    SpinApp app;
    Operator user;
    // Pressed through the X server's test extension, as a keyboard would, and
    // held for longer than a frame, so that a capture of the keyboard sees it.
    pid_t typist = -1;
    user.act = [&] {
        const char* const argv[] = {"xdotool", "keydown", "Escape", "sleep", "0.4", "keyup", "Escape", nullptr};
        ASSERT_EQ(posix_spawnp(&typist, "xdotool", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    };
    app.extraListeners.push_back(&user);
    app.run();
    int status = -1;
    if (typist > 0)
        waitpid(typist, &status, 0);

    ASSERT_TRUE(user.acted) << "the loop ended before Escape was pressed";
    EXPECT_EQ(status, 0) << "xdotool failed";
    EXPECT_FALSE(user.gaveUp) << "the loop went on while Escape was held";
    EXPECT_FALSE(app.window->isClosed()) << "the loop ended by the key, not by a closed window";
    expectTheFieldTurned(app);
}
