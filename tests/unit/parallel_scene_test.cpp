// The demo's scene manager updates and culls the field on several threads; the
// results must be those of the engine's own serial scene manager, bit for bit.
// A second, generic scene manager of the same root holds a copy of the field
// and goes through the same steps with the engine's own calls (Node::roll for
// the turns); after every step both graphs are updated, every node and every
// cube is compared bit for bit, and both are culled for two cameras, comparing
// the order in which the render queue receives the cubes. Beside the demo's
// flat field, scenes of other shapes: cubes under a parent of their own,
// grandchildren with listeners, a light on a child, a root moved and scaled,
// an array that names a node twice, and a camera whose far plane cuts the
// field.

#include "Deprecated.h"
#include "EngineThreads.h"
#include "FrameEvents.h"
#include "ParallelSceneManager.h"
#include "VantrelApp.h"
#include "VantrelLister.h"
#include "Workspace.h"

#include <Ogre.h>
#include <Overlay/OgreOverlayElement.h>
#include <Overlay/OgreOverlayManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace Ogre;
using vantrel::parallelscene::ParallelSceneManager;
using testing_support::Workspace;

namespace
{

// The transform the engine derived in its last update, as stored: the public
// accessors would bring a stale value up to date on the spot.
struct EngineView : Node
{
    static const Quaternion& orientation(const Node& n) { return n.*(&EngineView::mDerivedOrientation); }
    static const Vector3& position(const Node& n) { return n.*(&EngineView::mDerivedPosition); }
    static const Vector3& scale(const Node& n) { return n.*(&EngineView::mDerivedScale); }
};

template <typename T> bool sameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool sameBox(const AxisAlignedBox& a, const AxisAlignedBox& b)
{
    if (a.isNull() != b.isNull() || a.isInfinite() != b.isInfinite())
        return false;
    return !a.isFinite() || (sameBits(a.getMinimum(), b.getMinimum()) && sameBits(a.getMaximum(), b.getMaximum()));
}

class FieldApp : public VantrelApp
{
public:
    explicit FieldApp(unsigned threadCount = 0) : VantrelApp(defaultFieldSize, threadCount) {}
    using VantrelApp::cubeEntities;
    using VantrelApp::prepare;
    using VantrelApp::root;
    using VantrelApp::sceneManager;

    VantrelLister& lister() { return dynamic_cast<VantrelLister&>(*frameListener); }
    ParallelSceneManager& parallel() { return dynamic_cast<ParallelSceneManager&>(*sceneManager); }

protected:
    bool openRenderWindow() override
    {
        testing_support::startNoEngineWorkers(*root);
        return VantrelApp::openRenderWindow();
    }
};

// Puts a camera at `position`, looking at `target`.
void aim(Camera* camera, const Vector3& position, const Vector3& target)
{
    ALLOW_DEPRECATED_BEGIN
    camera->setPosition(position);
    camera->lookAt(target);
    ALLOW_DEPRECATED_END
}

// One scene graph under test: its scene manager, the cubes' nodes in field
// order, and cameras that see the field from two places.
struct Graph
{
    SceneManager* manager = nullptr;
    std::vector<SceneNode*> nodes;
    std::unordered_map<const MovableObject*, size_t> indexOf;
    std::vector<Camera*> cameras;
    std::vector<SceneNode*> extras; // nodes of the scene beside the cubes' own
    Light* light = nullptr;

    void addCameras()
    {
        const struct
        {
            Vector3 position, target;
        } views[] = {
            {{0, 1, -1}, {0, 0, 0}},       // the demo's view: a corner of the field
            {{40, 25, -10}, {60, 0, 60}}, // high above, most of the field in sight
            {{-5, 3, 60}, {60, 0, 60}},   // low over the field, its far plane cutting it
        };
        for (const auto& view : views)
        {
            Camera* camera = manager->createCamera("check" + std::to_string(cameras.size()));
            camera->setNearClipDistance(0.1f);
            camera->setFarClipDistance(cameras.size() == 2 ? 30 : 300);
            camera->setAspectRatio(800.0f / 600.0f);
            aim(camera, view.position, view.target);
            cameras.push_back(camera);
        }
    }
};

// Records what the render queue receives, as (queue group, cube index).
struct QueueRecord : RenderQueue::RenderableListener
{
    const Graph* graph = nullptr;
    std::vector<std::pair<unsigned, size_t>> queued;

    bool renderableQueued(Renderable* renderable, uint8 group, ushort, Technique**, RenderQueue*) override
    {
        const auto* sub = dynamic_cast<SubEntity*>(renderable);
        const auto found = sub ? graph->indexOf.find(sub->getParent()) : graph->indexOf.end();
        queued.emplace_back(group, found == graph->indexOf.end() ? size_t(-1) : found->second);
        return true;
    }
};

struct Culled
{
    std::vector<std::pair<unsigned, size_t>> queued;
    VisibleObjectsBoundsInfo bounds;
};

Culled cull(Graph& graph, Camera* camera)
{
    RenderQueue* queue = graph.manager->getRenderQueue();
    queue->clear();
    QueueRecord record;
    record.graph = &graph;
    queue->setRenderableListener(&record);
    Culled result;
    result.bounds.reset();
    graph.manager->_findVisibleObjects(camera, &result.bounds, false);
    queue->setRenderableListener(nullptr);
    queue->clear();
    result.queued = std::move(record.queued);
    return result;
}

// Every node and cube of the two graphs, and their roots, bit for bit; the
// first difference in words.
std::string differences(const Graph& ours, const Graph& engine)
{
    std::ostringstream out;
    size_t count = 0;
    auto note = [&](size_t i, const char* what) {
        if (count++ == 0)
            (i == size_t(-1) ? out << "the root" : out << "cube " << i) << ": " << what;
    };
    for (size_t i = 0; i < engine.nodes.size(); ++i)
    {
        const SceneNode& a = *ours.nodes[i];
        const SceneNode& b = *engine.nodes[i];
        if (!sameBits(a.getOrientation(), b.getOrientation()))
            note(i, "orientation");
        if (!sameBits(EngineView::orientation(a), EngineView::orientation(b)))
            note(i, "derived orientation");
        if (!sameBits(EngineView::position(a), EngineView::position(b)))
            note(i, "derived position");
        if (!sameBits(EngineView::scale(a), EngineView::scale(b)))
            note(i, "derived scale");
        if (!sameBox(a._getWorldAABB(), b._getWorldAABB()))
            note(i, "node's world bounds");
        if (!sameBox(a.getAttachedObjects()[0]->getWorldBoundingBox(false),
                     b.getAttachedObjects()[0]->getWorldBoundingBox(false)))
            note(i, "entity's world bounds");
    }
    if (!sameBox(ours.manager->getRootSceneNode()->_getWorldAABB(), engine.manager->getRootSceneNode()->_getWorldAABB()))
        note(size_t(-1), "root's world bounds");
    for (size_t k = 0; k < engine.extras.size() && k < ours.extras.size(); ++k)
    {
        const SceneNode& a = *ours.extras[k];
        const SceneNode& b = *engine.extras[k];
        if (!sameBits(EngineView::orientation(a), EngineView::orientation(b)) ||
            !sameBits(EngineView::position(a), EngineView::position(b)) ||
            !sameBits(EngineView::scale(a), EngineView::scale(b)) || !sameBox(a._getWorldAABB(), b._getWorldAABB()))
            if (count++ == 0)
                out << "node " << b.getName() << ": derived transform or world bounds";
    }
    if (ours.light && engine.light && !sameBits(ours.light->getDerivedPosition(), engine.light->getDerivedPosition()))
        if (count++ == 0)
            out << "the light's derived position";
    if (count)
        out << " (" << count << " differences in all)";
    return out.str();
}

// The nodes of the two graphs and their objects, as the engine's public
// accessors return them (which bring a stale transform up to date first); the
// first difference in words.
std::string accessorDifferences(const std::vector<SceneNode*>& ours, const std::vector<SceneNode*>& engine)
{
    for (size_t i = 0; i < engine.size(); ++i)
    {
        const SceneNode& a = *ours[i];
        const SceneNode& b = *engine[i];
        const std::string node = "node " + std::to_string(i) + ": ";
        if (!sameBits(a._getDerivedOrientation(), b._getDerivedOrientation()))
            return node + "derived orientation";
        if (!sameBits(a._getDerivedPosition(), b._getDerivedPosition()))
            return node + "derived position";
        if (!sameBits(a._getDerivedScale(), b._getDerivedScale()))
            return node + "derived scale";
        if (!sameBits(a._getFullTransform(), b._getFullTransform()))
            return node + "full transform";
        if (!sameBox(a._getWorldAABB(), b._getWorldAABB()))
            return node + "world bounds";
        if (a.getAttachedObjects().size() != b.getAttachedObjects().size())
            return node + "number of objects";
        for (size_t k = 0; k < a.getAttachedObjects().size(); ++k)
        {
            const MovableObject& x = *a.getAttachedObjects()[k];
            const MovableObject& y = *b.getAttachedObjects()[k];
            if (!sameBox(x.getWorldBoundingBox(false), y.getWorldBoundingBox(false)))
                return node + "object's world bounds";
            if (!sameBox(x.getBoundingBox(), y.getBoundingBox()))
                return node + "object's own bounds";
        }
    }
    return "";
}

std::string cullDifferences(const Culled& a, const Culled& b)
{
    if (a.queued != b.queued)
    {
        size_t k = 0;
        while (k < a.queued.size() && k < b.queued.size() && a.queued[k] == b.queued[k])
            ++k;
        return "render queues part at entry " + std::to_string(k) + " of " + std::to_string(a.queued.size()) +
               " and " + std::to_string(b.queued.size());
    }
    if (!sameBox(a.bounds.aabb, b.bounds.aabb) || !sameBox(a.bounds.receiverAabb, b.bounds.receiverAabb) ||
        !sameBits(a.bounds.minDistance, b.bounds.minDistance) || !sameBits(a.bounds.maxDistance, b.bounds.maxDistance))
        return "visible bounds differ";
    return "";
}

// Counts the calls of a node listener and notes the threads they came on.
struct UpdateWatch : Node::Listener
{
    int calls = 0;
    bool elsewhere = false;
    std::thread::id thread = std::this_thread::get_id();
    void nodeUpdated(const Node*) override
    {
        ++calls;
        elsewhere = elsewhere || std::this_thread::get_id() != thread;
    }
};

// The node and object listeners' calls of one graph, in the order they came,
// by the number each listener was given, and whether any came from another
// thread than the test's.
struct CallLog
{
    struct Watch : Node::Listener, MovableObject::Listener
    {
        CallLog* log = nullptr;
        int id = 0;
        void nodeUpdated(const Node*) override { log->note(id); }
        void objectMoved(MovableObject*) override { log->note(1000 + id); }
    };
    std::vector<int> calls;
    bool elsewhere = false;
    std::thread::id thread = std::this_thread::get_id();
    std::vector<std::unique_ptr<Watch>> watches;

    void note(int id)
    {
        elsewhere = elsewhere || std::this_thread::get_id() != thread;
        if (!elsewhere) // from the test's thread alone: the vector has no lock
            calls.push_back(id);
    }
    Watch* watch(int id)
    {
        watches.push_back(std::make_unique<Watch>());
        watches.back()->log = this;
        watches.back()->id = id;
        return watches.back().get();
    }
};

// Counts the moves an object listener hears and notes the threads they came on.
struct MoveWatch : MovableObject::Listener
{
    int calls = 0;
    bool elsewhere = false;
    std::thread::id thread = std::this_thread::get_id();
    void objectMoved(MovableObject*) override
    {
        ++calls;
        elsewhere = elsewhere || std::this_thread::get_id() != thread;
    }
};

// The scene manager's search for the lights that touch a camera's view, which
// the render does before it asks an object for its lights.
struct LightSearch : SceneManager
{
    static void run(SceneManager& manager, const Camera* camera)
    {
        (manager.*(&LightSearch::findLightsAffectingFrustum))(camera);
    }
};

// The point lights an object is lit by, nearest first (the demo's scene has a
// directional light of its own).
std::vector<std::string> lightNames(const MovableObject& object)
{
    std::vector<std::string> names;
    for (const Light* light : object.queryLights())
        if (light->getType() == Light::LT_POINT)
            names.push_back(light->getName());
    return names;
}

class ParallelScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.prepare());
        ours.manager = app.sceneManager;
        engine.manager = app.root->createSceneManager(DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "engine");
        for (size_t i = 0; i < app.cubeEntities.size(); ++i)
        {
            SceneNode* node = app.cubeEntities[i]->getParentSceneNode();
            ours.nodes.push_back(node);
            ours.indexOf[app.cubeEntities[i]] = i;
            SceneNode* copy =
                engine.manager->getRootSceneNode()->createChildSceneNode(node->getPosition(), node->getOrientation());
            copy->setScale(node->getScale());
            Entity* cube = engine.manager->createEntity("Cube_d.mesh");
            copy->attachObject(cube);
            engine.nodes.push_back(copy);
            engine.indexOf[cube] = i;
        }
        ours.addCameras();
        engine.addCameras();
    }

    // Both graphs updated as a frame updates them (for the first camera),
    // then compared; then `between` is done to both graphs; then both are
    // culled for each camera and compared.
    void updateAndCompare(const std::string& step, const std::function<void(Graph&)>& between = {})
    {
        SCOPED_TRACE(step);
        ours.manager->_updateSceneGraph(ours.cameras[0]);
        engine.manager->_updateSceneGraph(engine.cameras[0]);
        EXPECT_EQ(differences(ours, engine), "");
        if (between)
        {
            between(ours);
            between(engine);
        }
        for (size_t c = 0; c < ours.cameras.size(); ++c)
        {
            const Culled a = cull(ours, ours.cameras[c]);
            const Culled b = cull(engine, engine.cameras[c]);
            EXPECT_EQ(cullDifferences(a, b), "") << "camera " << c;
            EXPECT_FALSE(a.queued.empty()) << "camera " << c << " sees nothing; the check would prove little";
        }
    }

    // A frame's turns: the demo's listener on our graph, Node::roll on the
    // engine's for every entry of the array (engineTurns, when set, names the
    // engine's nodes of the entries; else one entry per cube).
    void turn(Real seconds)
    {
        EXPECT_TRUE(app.lister().frameStarted(frameOf(seconds)));
        for (SceneNode* node : engineTurns.empty() ? engine.nodes : engineTurns)
            node->roll(Radian(seconds), Node::TS_LOCAL);
    }

    Workspace workspace;
    FieldApp app;
    Graph ours, engine;
    std::vector<SceneNode*> engineTurns;
};

// The same scene beside the field in both graphs: 6000 cubes under a parent of
// their own, moved and scaled, three of them with listeners; a node with a
// cube and listeners on it under one of the root's cubes; and a lamp that
// never moves on a child of its own.
void shape(Graph& graph, CallLog& log)
{
    SceneNode* root = graph.manager->getRootSceneNode();
    SceneNode* group = root->createChildSceneNode("group", Vector3(3, 0.5f, -2));
    group->setScale(1.5f, 1, 1.5f);
    for (size_t i = 20000; i < 26000; ++i)
    {
        root->removeChild(graph.nodes[i]);
        group->addChild(graph.nodes[i]);
    }
    for (int i : {20001, 20300, 20599})
        graph.nodes[size_t(i)]->setListener(log.watch(i));
    SceneNode* below = graph.nodes[7000]->createChildSceneNode("below", Vector3(0, 2, 0));
    Entity* cube = graph.manager->createEntity("below", "Cube_d.mesh");
    below->attachObject(cube);
    below->setListener(log.watch(1));
    cube->setListener(log.watch(2));
    SceneNode* lamp = root->createChildSceneNode("lamp", Vector3(10, 5, 10));
    graph.light = graph.manager->createLight("lamp");
    graph.light->setType(Light::LT_POINT);
    lamp->attachObject(graph.light);
    graph.extras = {group, below, lamp};
}

} // namespace

TEST_F(ParallelScene, EveryStepOfTheFieldComesOutAsTheEngineSerialUpdateBitForBit)
{
    ASSERT_EQ(app.cubeEntities.size(), 62500u);
    updateAndCompare("first update");
    for (unsigned threads : {2u, 4u, 7u})
    {
        app.parallel().setThreads(threads);
        ASSERT_EQ(app.parallel().threads(), threads);
        const std::string with = " on " + std::to_string(threads) + " threads";

        turn(0.25f);
        updateAndCompare("a turn of a quarter second" + with);
        turn(0.5f);
        updateAndCompare("a turn of half a second" + with);

        // The first camera looks elsewhere after the update, before the
        // search: what the update saw of its view no longer holds.
        turn(0.125f);
        updateAndCompare("a turn, then the camera moved before the search" + with,
                         [](Graph& graph) { aim(graph.cameras[0], {60, 8, 20}, {60, 0, 60}); });
        for (Graph* graph : {&ours, &engine})
            aim(graph->cameras[0], {0, 1, -1}, {0, 0, 0});
        updateAndCompare("a frame in which nothing moved" + with);

        const size_t moved = 1234 * threads;
        ours.nodes[moved]->setPosition(7, 3, -2);
        engine.nodes[moved]->setPosition(7, 3, -2);
        updateAndCompare("one cube moved away, the others still" + with);

        // The cube that stood out is removed: the root's bounds shrink,
        // although nothing asked for an update.
        ours.manager->getRootSceneNode()->removeChild(ours.nodes[moved]);
        engine.manager->getRootSceneNode()->removeChild(engine.nodes[moved]);
        ours.nodes.erase(ours.nodes.begin() + long(moved));
        engine.nodes.erase(engine.nodes.begin() + long(moved));
        app.cubeEntities.erase(app.cubeEntities.begin() + long(moved));
        updateAndCompare("the moved cube removed, nothing else changed" + with);

        turn(10);
        updateAndCompare("a turn of ten seconds" + with);
    }
}

TEST_F(ParallelScene, ANodeListenerIsCalledOnTheRenderThreadAsOftenAsByTheEngine)
{
    app.parallel().setThreads(4);
    UpdateWatch ourWatch, engineWatch;
    ours.nodes[5000]->setListener(&ourWatch);
    engine.nodes[5000]->setListener(&engineWatch);

    updateAndCompare("first update");
    turn(0.3f);
    updateAndCompare("a turn");
    updateAndCompare("nothing moved");

    EXPECT_GT(engineWatch.calls, 0);
    EXPECT_EQ(ourWatch.calls, engineWatch.calls);
    EXPECT_FALSE(ourWatch.elsewhere) << "the listener was called from a worker thread";
    ours.nodes[5000]->setListener(nullptr);
    engine.nodes[5000]->setListener(nullptr);
}

TEST_F(ParallelScene, ScenesOfOtherShapesComeOutAsTheEngineWithItsListenerCallsInItsOrder)
{
    updateAndCompare("the field");
    CallLog ourCalls, engineCalls;
    shape(ours, ourCalls);
    shape(engine, engineCalls);
    for (unsigned threads : {4u, 7u})
    {
        app.parallel().setThreads(threads);
        const std::string with = " on " + std::to_string(threads) + " threads";
        updateAndCompare("cubes under a parent of their own, listeners on grandchildren" + with);
        turn(0.25f);
        updateAndCompare("a turn" + with);

        for (Graph* graph : {&ours, &engine})
        {
            graph->manager->getRootSceneNode()->setPosition(1, -0.5f, 1);
            graph->manager->getRootSceneNode()->setScale(1.25f, 1, 0.75f);
        }
        updateAndCompare("the root moved and scaled" + with);
        turn(0.5f);
        updateAndCompare("a turn under the moved root" + with);
        for (Graph* graph : {&ours, &engine})
        {
            graph->manager->getRootSceneNode()->setPosition(0, 0, 0);
            graph->manager->getRootSceneNode()->setScale(1, 1, 1);
        }
        updateAndCompare("the root back in its place" + with);
    }
    EXPECT_FALSE(ourCalls.elsewhere) << "a listener was called from a worker thread";
    EXPECT_FALSE(engineCalls.calls.empty());
    // Where only some of a node's children asked for an update, the engine
    // walks them by their address; this manager's nodes come from blocks of
    // its own and the engine's from the heap, so the two graphs' root
    // children that asked may come in another order. Within the subtree of
    // one child of the root the order is the engine's, and so is every count.
    const auto within = [](const std::vector<int>& calls, std::initializer_list<int> ids) {
        std::vector<int> kept;
        for (int id : calls)
            if (std::find(ids.begin(), ids.end(), id) != ids.end())
                kept.push_back(id);
        return kept;
    };
    for (std::initializer_list<int> subtree : {std::initializer_list<int>{20001, 20300, 20599},
                                               std::initializer_list<int>{1, 1002}})
        EXPECT_EQ(within(ourCalls.calls, subtree), within(engineCalls.calls, subtree));
    std::vector<int> ourSorted = ourCalls.calls, engineSorted = engineCalls.calls;
    std::sort(ourSorted.begin(), ourSorted.end());
    std::sort(engineSorted.begin(), engineSorted.end());
    EXPECT_EQ(ourSorted, engineSorted);

    // Without the listeners the cubes of the root are turned on all threads,
    // those under the other parent on this one; an array that names a node
    // twice has it turned twice, as the engine does.
    for (CallLog* log : {&ourCalls, &engineCalls})
        for (auto& watch : log->watches)
            watch->log = nullptr;
    for (Graph* graph : {&ours, &engine})
    {
        for (int i : {20001, 20300, 20599})
            graph->nodes[size_t(i)]->setListener(nullptr);
        graph->extras[1]->setListener(nullptr);
        graph->extras[1]->getAttachedObject(0)->setListener(nullptr);
    }
    updateAndCompare("the listeners gone");
    turn(0.125f);
    updateAndCompare("a turn of the quiet scene");

    for (size_t twice : {size_t(30000), size_t(20100), size_t(0)})
        app.cubeEntities.push_back(app.cubeEntities[twice]);
    engineTurns = engine.nodes;
    engineTurns.insert(engineTurns.end(), {engine.nodes[30000], engine.nodes[20100], engine.nodes[0]});
    for (unsigned threads : {2u, 7u})
    {
        app.parallel().setThreads(threads);
        turn(0.375f);
        updateAndCompare("three nodes named twice, on " + std::to_string(threads) + " threads");
    }
}

// What the engine tells a listener of the root and of a child that never
// moves while the field turns: nothing.
TEST_F(ParallelScene, TheRootAndAChildThatNeverMovesHearWhatTheEngineTellsThem)
{
    app.parallel().setThreads(4);
    updateAndCompare("the field");
    const struct
    {
        const char* what;
        bool onRoot;
    } cases[] = {{"a listener of the root", true}, {"a listener of a still child", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        UpdateWatch ourWatch, engineWatch;
        SceneNode* ourNode = ours.manager->getRootSceneNode();
        SceneNode* engineNode = engine.manager->getRootSceneNode();
        if (!c.onRoot)
        {
            ourNode = ourNode->createChildSceneNode(Vector3(1, 1, 1));
            engineNode = engineNode->createChildSceneNode(Vector3(1, 1, 1));
            updateAndCompare("the still child added");
        }
        ourNode->setListener(&ourWatch);
        engineNode->setListener(&engineWatch);
        for (int frame = 0; frame < 5; ++frame)
        {
            turn(0.1f);
            updateAndCompare("a turn");
        }
        EXPECT_EQ(ourWatch.calls, engineWatch.calls);
        EXPECT_EQ(engineWatch.calls, 0);
        EXPECT_FALSE(ourWatch.elsewhere);
        ourNode->setListener(nullptr);
        engineNode->setListener(nullptr);
    }
}

// M's switch: the engine's serial update and search, then the threaded ones
// again, at run time; the results stay the engine's on every frame, and the
// status line says which runs.
TEST_F(ParallelScene, SwitchedAtRunTimeBetweenTheEnginesSerialCodeAndThreadsItStaysTheEngines)
{
    app.parallel().setThreads(4);
    updateAndCompare("threaded");
    OverlayElement* status = OverlayManager::getSingleton().getOverlayElement("Core/DebugText");
    const struct
    {
        bool threaded;
        const char* says;
    } steps[] = {{false, "the engine's serial code"}, {true, "threaded, 4 threads"}, {false, "the engine's serial code"},
                 {true, "threaded, 4 threads"}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.says);
        app.lister().switchSceneUpdate();
        EXPECT_EQ(app.parallel().isThreaded(), step.threaded);
        EXPECT_EQ(app.parallel().runsThreaded(), step.threaded);
        app.lister().frameEnded(frameOf(0.01f));
        EXPECT_EQ(status->getCaption(), String("Scene update and culling: ") + step.says);
        turn(0.2f);
        updateAndCompare("a turn");
        updateAndCompare("nothing moved");
        ours.nodes[777]->setPosition(1, 2, 3);
        engine.nodes[777]->setPosition(1, 2, 3);
        updateAndCompare("one cube moved");
    }
}

TEST(ParallelSceneSetup, TheDemoMakesItUnderTheFrameworkNameWithOneThreadPerCore)
{
    Workspace workspace;
    FieldApp app;
    ASSERT_TRUE(app.prepare());
    EXPECT_EQ(app.sceneManager->getName(), "ExampleSMInstance");
    EXPECT_EQ(app.sceneManager->getTypeName(), ParallelSceneManager::typeName);
    EXPECT_EQ(app.parallel().threads(), vantrel::parallelscene::WorkerPool::coresAvailable());
    EXPECT_EQ(dynamic_cast<vantrel::parallelscene::ParallelRootNode*>(app.sceneManager->getRootSceneNode()),
              app.sceneManager->getRootSceneNode());
}

namespace
{
// The worker threads of this process, by the name they give themselves; and
// the names of all its threads.
int workerThreads(std::string& all)
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        all += (all.empty() ? "" : ", ") + name;
        count += name == vantrel::parallelscene::WorkerPool::threadName;
    }
    return count;
}

// The root's set of the children that asked it for an update of their own.
struct AskedOfRoot : Node
{
    static std::size_t count(const Node& root) { return (root.*(&AskedOfRoot::mChildrenToUpdate)).size(); }
};
} // namespace

// --threads N as the demo gets it: 1 is the engine's generic scene manager
// and no worker thread; more is the threaded manager with that many threads,
// the render thread included.
TEST(ParallelSceneSetup, OneThreadIsTheEnginesSceneManagerAloneAndMoreAreThePools)
{
    const struct
    {
        unsigned threads;
        const char* type;
        int workers;
    } cases[] = {
        {1, DefaultSceneManagerFactory::FACTORY_TYPE_NAME.c_str(), 0},
        {3, ParallelSceneManager::typeName.c_str(), 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.threads) + " threads");
        Workspace workspace;
        FieldApp app(c.threads);
        ASSERT_TRUE(app.prepare());
        EXPECT_EQ(app.sceneManager->getName(), "ExampleSMInstance");
        EXPECT_EQ(app.sceneManager->getTypeName(), c.type);
        // Built on a root that updates all its children, as the engine's new
        // root does (the threaded manager's check of itself updated it
        // before): no cube asked it for an update of its own.
        EXPECT_EQ(AskedOfRoot::count(*app.sceneManager->getRootSceneNode()), 0u);
        ASSERT_TRUE(app.root->renderOneFrame(0.25f));
        std::string names;
        EXPECT_EQ(workerThreads(names), c.workers) << "the process's threads: " << names;

        // The cubes turn as Node::roll turns them, whichever the manager.
        const Quaternion turned = Quaternion::IDENTITY * Quaternion(Radian(0.25f), Vector3::UNIT_Z);
        size_t wrong = 0;
        for (Entity* cube : app.cubeEntities)
            wrong += !sameBits(cube->getParentSceneNode()->getOrientation(), turned);
        EXPECT_EQ(wrong, 0u);
    }
}
// The threaded path must give the engine's results for any scene, not just the
// flat field: nodes under the cubes (one with a listener), an object listener,
// a second object on a cube for a while, a root that moves and scales, and
// point lights whose order for a cube changes as it moves.
TEST_F(ParallelScene, ScenesBeyondTheFlatFieldComeOutAsTheEngineSerialUpdateThroughItsAccessors)
{
    app.parallel().setThreads(4);
    struct Extra
    {
        std::vector<SceneNode*> nodes; // the cubes' new children
        UpdateWatch childWatch;
        MoveWatch objectWatch;
        Entity* second = nullptr;
    } extra[2];
    const size_t parents[] = {10, 20000, 40000};
    const size_t heard = 30000, carrier = 50000, lit = 1000;
    for (int g = 0; g < 2; ++g)
    {
        Graph& graph = g == 0 ? ours : engine;
        Extra& more = extra[g];
        for (size_t parent : parents)
        {
            SceneNode* child = graph.nodes[parent]->createChildSceneNode(Vector3(0, 2, 0));
            child->attachObject(graph.manager->createEntity("Cube_d.mesh"));
            more.nodes.push_back(child);
        }
        more.nodes[1]->setListener(&more.childWatch);
        graph.nodes[heard]->getAttachedObjects()[0]->setListener(&more.objectWatch);
        more.second = graph.manager->createEntity("Cube_d.mesh");
        graph.nodes[carrier]->attachObject(more.second);
        SceneNode* rootNode = graph.manager->getRootSceneNode();
        rootNode->setPosition(1, -2, 3);
        rootNode->setScale(1.5f, 1.5f, 1.5f);
        rootNode->roll(Radian(0.3f));
        for (const Vector3& at : {Vector3(0, 1, 0), Vector3(30, 1, 0)})
        {
            Light* light = graph.manager->createLight("point" + std::to_string(int(at.x)));
            light->setType(Light::LT_POINT);
            graph.manager->getRootSceneNode()->createChildSceneNode(at)->attachObject(light);
        }
    }
    std::vector<SceneNode*> ourAll = ours.nodes, engineAll = engine.nodes;
    ourAll.insert(ourAll.end(), extra[0].nodes.begin(), extra[0].nodes.end());
    engineAll.insert(engineAll.end(), extra[1].nodes.begin(), extra[1].nodes.end());
    auto compare = [&](const std::string& step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(accessorDifferences(ourAll, engineAll), "");
        LightSearch::run(*ours.manager, ours.cameras[0]);
        LightSearch::run(*engine.manager, engine.cameras[0]);
        const MovableObject& ourCube = *ours.nodes[lit]->getAttachedObjects()[0];
        const MovableObject& engineCube = *engine.nodes[lit]->getAttachedObjects()[0];
        EXPECT_EQ(lightNames(ourCube), lightNames(engineCube));
        EXPECT_EQ(lightNames(ourCube).size(), 2u) << "both lights reach the cube; the order would prove little";
    };

    updateAndCompare("first update");
    compare("first update");
    const std::vector<std::string> nearFirst = lightNames(*ours.nodes[lit]->getAttachedObjects()[0]);
    turn(0.25f);
    updateAndCompare("a turn");
    compare("a turn");

    // The lit cube goes over to the other light: its list of lights is asked
    // for again after the update, and must come in the new order.
    for (Graph* graph : {&ours, &engine})
        graph->nodes[lit]->setPosition(20, 0, 0);
    updateAndCompare("the lit cube moved near the other light");
    compare("the lit cube moved near the other light");
    EXPECT_NE(lightNames(*ours.nodes[lit]->getAttachedObjects()[0]), nearFirst);

    for (int g = 0; g < 2; ++g)
        (g == 0 ? ours : engine).nodes[carrier]->detachObject(extra[g].second);
    turn(0.5f);
    updateAndCompare("the second object taken off, a turn");
    compare("the second object taken off, a turn");

    for (Graph* graph : {&ours, &engine})
        graph->manager->getRootSceneNode()->translate(-0.5f, 0.25f, -0.5f);
    turn(0.125f);
    updateAndCompare("the root moved, a turn");
    compare("the root moved, a turn");

    // (Which thread calls a listener below a child of the root is another
    // matter: here, only how often.)
    EXPECT_GT(extra[1].childWatch.calls, 0);
    EXPECT_EQ(extra[0].childWatch.calls, extra[1].childWatch.calls);
    EXPECT_GT(extra[1].objectWatch.calls, 0);
    EXPECT_EQ(extra[0].objectWatch.calls, extra[1].objectWatch.calls);
    EXPECT_FALSE(extra[0].objectWatch.elsewhere) << "an object listener was called from a worker thread";
    for (int g = 0; g < 2; ++g)
    {
        extra[g].nodes[1]->setListener(nullptr);
        (g == 0 ? ours : engine).nodes[heard]->getAttachedObjects()[0]->setListener(nullptr);
    }
}

// When the field and the camera stand still, a search uses the answers of the
// last test against the same view; any change that could alter them makes it
// test again.
TEST_F(ParallelScene, ASearchOfAStillFieldUsesEarlierAnswersOnlyWhileTheyHold)
{
    app.parallel().setThreads(4);
    // Each step changes both graphs, then both are searched for the second
    // camera twice: the update of a frame tests only the first camera's view.
    // Answers are kept for the last view tested: the first search after a
    // step uses them only where that view was this camera's and the step
    // left them valid; the second search always does.
    const struct
    {
        const char* what;
        std::function<void(Graph&)> change;
        bool firstSearchReuses;
    } steps[] = {
        {"nothing changed, the last view tested the third camera's", {}, false},
        {"a cube moved into view and the graph updated without a camera",
         [](Graph& graph) {
             graph.nodes[62000]->setPosition(60, 0, 40);
             graph.manager->getRootSceneNode()->_update(true, false);
         },
         false},
        {"a cube in view removed",
         [](Graph& graph) {
             graph.manager->getRootSceneNode()->removeChild(graph.nodes[62000]);
             graph.manager->getRootSceneNode()->_update(true, false);
         },
         false},
        {"the camera turned", [](Graph& graph) { aim(graph.cameras[1], {40, 25, -10}, {20, 0, 60}); }, false},
        {"the frame's update for the first camera, nothing having moved",
         [](Graph& graph) { graph.manager->_updateSceneGraph(graph.cameras[0]); }, true},
    };
    const auto* root = dynamic_cast<const vantrel::parallelscene::ParallelRootNode*>(ours.manager->getRootSceneNode());
    ASSERT_NE(root, nullptr);
    updateAndCompare("first update");
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.change)
        {
            step.change(ours);
            step.change(engine);
        }
        for (int search = 0; search < 2; ++search)
        {
            const Culled a = cull(ours, ours.cameras[1]);
            EXPECT_EQ(root->searchReusedAnswers(), search == 1 || step.firstSearchReuses) << "search " << search;
            const Culled b = cull(engine, engine.cameras[1]);
            EXPECT_EQ(cullDifferences(a, b), "") << "search " << search;
            EXPECT_FALSE(a.queued.empty());
        }
    }
}

// The scene manager's nodes are made in blocks of its own; nodes that go give
// their room to nodes that come, and a scene manager destroyed with its nodes
// leaves them to the engine's clean-up.
TEST(ParallelSceneNodes, NodesComeFromTheManagersBlocksAndGoBackToThem)
{
    vantrel::parallelscene::NodeBlocks blocks;
    std::vector<void*> slots;
    for (int i = 0; i < 10000; ++i)
        slots.push_back(blocks.allocate());
    const size_t full = blocks.blocks();
    ASSERT_GT(full, 1u);
    for (size_t i = 1; i < 1000; ++i)
        EXPECT_EQ(static_cast<char*>(slots[i]) - static_cast<char*>(slots[i - 1]),
                  std::ptrdiff_t(vantrel::parallelscene::NodeBlocks::bytesPerNode))
            << "slot " << i << " (the nodes of a block follow each other)";
    // 16 and 48 bytes into a cache line, as the node's layout needs.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slots[0]) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slots[1]) % 64, 32u);

    // Every other slot given back: the same slots are taken again, no block added.
    std::vector<void*> back;
    for (size_t i = 0; i < slots.size(); i += 2)
    {
        vantrel::parallelscene::NodeBlocks::release(slots[i]);
        back.push_back(slots[i]);
    }
    std::vector<void*> again;
    for (size_t i = 0; i < back.size(); ++i)
        again.push_back(blocks.allocate());
    EXPECT_EQ(blocks.blocks(), full);
    std::sort(back.begin(), back.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, back);

    // All given back: the blocks go too, but the one being filled.
    for (size_t i = 1; i < slots.size(); i += 2)
        vantrel::parallelscene::NodeBlocks::release(slots[i]);
    for (void* slot : again)
        vantrel::parallelscene::NodeBlocks::release(slot);
    EXPECT_EQ(blocks.blocks(), 1u);
}

// Room made ahead for the nodes of a field: the blocks they need beyond the
// free slots, side by side, taken in the order of their addresses, and none
// more; an empty block being filled gives way to them.
TEST(ParallelSceneNodes, BlocksReservedAheadHoldTheNextNodesInTheOrderOfTheirAddresses)
{
    using vantrel::parallelscene::NodeBlocks;
    const std::size_t perBlock = (2u * 1024 * 1024 - 64) / NodeBlocks::bytesPerNode;
    auto inside = [](const void* slot, const std::pair<void*, std::size_t>& range) {
        return slot >= range.first && slot < static_cast<const char*>(range.first) + range.second;
    };
    {
        NodeBlocks blocks;
        std::vector<void*> slots{blocks.allocate()};
        // The block being filled holds perBlock - 1 more: 3 blocks for
        // 3 * perBlock more nodes, the last of them for one node, so that
        // only its first page is to be mapped in; one more for 4 * perBlock.
        const std::size_t block = 2u * 1024 * 1024, page = 4096;
        const auto reserved = blocks.reserve(3 * perBlock);
        ASSERT_EQ(reserved.size(), 1u) << "blocks side by side make one range";
        EXPECT_EQ(reserved[0].second, 2 * block + page);
        EXPECT_TRUE(blocks.reserve(3 * perBlock).empty()) << "the room is there already";
        const auto more = blocks.reserve(4 * perBlock);
        ASSERT_EQ(more.size(), 1u);
        EXPECT_EQ(more[0].second, page);
        // A last block the nodes fill more than half is mapped in whole.
        const auto full = blocks.reserve(6 * perBlock - 10);
        ASSERT_EQ(full.size(), 1u);
        EXPECT_EQ(full[0].second, block);

        for (std::size_t i = 0; i < 4 * perBlock; ++i)
            slots.push_back(blocks.allocate());
        EXPECT_EQ(blocks.blocks(), 5u);
        for (std::size_t i = perBlock; i <= 3 * perBlock; ++i)
            ASSERT_TRUE(inside(slots[i], reserved[0])) << "slot " << i;
        EXPECT_TRUE(std::is_sorted(slots.begin() + perBlock, slots.begin() + 4 * perBlock));
        EXPECT_TRUE(inside(slots[4 * perBlock], more[0]));
        for (void* slot : slots)
            NodeBlocks::release(slot);
    }
    {
        // Nodes made and gone, as the scene manager's check of itself does:
        // the nodes of the field then all lie in the reserved blocks, in order.
        NodeBlocks blocks;
        std::vector<void*> early;
        for (int i = 0; i < 100; ++i)
            early.push_back(blocks.allocate());
        for (void* slot : early)
            NodeBlocks::release(slot);
        const auto reserved = blocks.reserve(2 * perBlock);
        ASSERT_EQ(reserved.size(), 1u);
        EXPECT_EQ(reserved[0].second, 2u * 2 * 1024 * 1024);
        EXPECT_EQ(blocks.blocks(), 0u) << "the empty block was given back";
        std::vector<void*> slots;
        for (std::size_t i = 0; i < 2 * perBlock; ++i)
            slots.push_back(blocks.allocate());
        EXPECT_TRUE(inside(slots.front(), reserved[0]) && inside(slots.back(), reserved[0]));
        EXPECT_TRUE(std::is_sorted(slots.begin(), slots.end()));
        for (void* slot : slots)
            NodeBlocks::release(slot);
    }
}

TEST(ParallelSceneNodes, TheManagersNodesAreItsOwnAndOutliveItsDerivedPart)
{
    Workspace workspace;
    FieldApp app;
    ASSERT_TRUE(app.prepare());
    for (Entity* cube : app.cubeEntities)
    {
        const auto* node = vantrel::parallelscene::CubeNode::of(cube->getParentNode());
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->plainEntity(), cube) << "a cube of the field is not updated the short way";
    }
    // Destroyed with its 62,500 nodes, which the engine's part of the manager
    // deletes after the manager's own members are gone: a block given back
    // to the system before its last node would end the test with a fault.
    app.root->destroySceneManager(app.sceneManager);
    app.sceneManager = nullptr;
}

namespace
{
// A cube near `wanted` that both graphs update before the cube `listener`
// (or after it): the engine walks the children that asked in the order of
// their addresses, and this manager's nodes and the engine's generic
// manager's lie in memory each their own way.
size_t cubeOnTheSameSide(const Graph& a, const Graph& b, size_t listener, size_t wanted, bool before)
{
    for (size_t step = 0; step < 2000; ++step)
        for (size_t at : {wanted + step, wanted - step})
            if (at < a.nodes.size() && at != listener && (a.nodes[at] < a.nodes[listener]) == before &&
                (b.nodes[at] < b.nodes[listener]) == before)
                return at;
    ADD_FAILURE() << "no cube near " << wanted << " on the same side of cube " << listener << " in both graphs";
    return wanted;
}

// A listener of a node or of an object that, whenever it is called, moves
// another cube or reads what the last update left of it.
struct Meddler : Node::Listener, MovableObject::Listener
{
    SceneNode* target = nullptr;
    bool moves = false;
    int calls = 0;
    std::vector<std::string> seen; // what it read, call by call

    void act()
    {
        ++calls;
        if (moves)
        {
            const Vector3& at = target->getPosition();
            target->setPosition(at.x, Real(calls), at.z);
            return;
        }
        // As stored, and as the public accessors give it (which bring a stale
        // transform up to date first).
        std::ostringstream what;
        what << EngineView::orientation(*target) << " " << target->_getWorldAABB() << " "
             << target->getAttachedObjects()[0]->getWorldBoundingBox(false) << " " << target->_getDerivedOrientation();
        seen.push_back(what.str());
    }
    void nodeUpdated(const Node*) override { act(); }
    void objectMoved(MovableObject*) override { act(); }
};
} // namespace

// A listener under the root may look at or change any cube while the graph is
// updated: it must see the cubes before it updated and those after it not, and
// what it changes must be taken up, or left out, as by the engine's serial
// update. Each case: three frames with the field turning, then three without
// the listener in which user code moves the cube it touched, then two turns.
TEST_F(ParallelScene, ListenersUnderTheRootSeeAndChangeWhatTheEnginesSerialUpdateGives)
{
    app.parallel().setThreads(4);
    updateAndCompare("first update");
    enum Where
    {
        OnNode,
        OnEntity,
        OnGrandchild
    };
    const struct
    {
        const char* what;
        Where where;
        size_t on, target;
        bool moves;
        bool raisesTheRoot; // the engine takes the move up in the same frame: the root's bounds rise
    } cases[] = {
        {"a node listener moving a cube after it", OnNode, 100, 200, true, true},
        {"a node listener reading a cube after it", OnNode, 300, 400, false, false},
        {"a node listener moving a cube before it", OnNode, 900, 700, true, false},
        {"a node listener reading a cube before it", OnNode, 1300, 1100, false, false},
        {"a node listener moving a cube in a later piece", OnNode, 1500, 3100, true, true},
        {"an object listener moving a cube after it", OnEntity, 3500, 3600, true, true},
        {"a listener below a cube moving the cube after that one", OnGrandchild, 3800, 3801, true, true},
        {"a listener below a cube reading the cube before that one", OnGrandchild, 4000, 3999, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Meddler meddlers[2];
        SceneNode* heard[2] = {};
        const size_t target = cubeOnTheSameSide(ours, engine, c.on, c.target, c.target < c.on);
        for (int g = 0; g < 2; ++g)
        {
            Graph& graph = g == 0 ? ours : engine;
            meddlers[g].target = graph.nodes[target];
            meddlers[g].moves = c.moves;
            heard[g] = graph.nodes[c.on];
            if (c.where == OnGrandchild)
                heard[g] = heard[g]->createChildSceneNode(Vector3(0, 0.5f, 0));
            if (c.where == OnEntity)
                heard[g]->getAttachedObjects()[0]->setListener(&meddlers[g]);
            else
                heard[g]->setListener(&meddlers[g]);
        }
        for (int frame = 0; frame < 3; ++frame)
        {
            turn(0.05f);
            updateAndCompare("a turn with the listener");
            if (frame == 0 && c.raisesTheRoot)
            {
                EXPECT_GT(engine.manager->getRootSceneNode()->_getWorldAABB().getMaximum().y, 1);
            }
        }
        EXPECT_GT(meddlers[1].calls, 0) << "the engine never called the listener; the case proves nothing";
        EXPECT_EQ(meddlers[0].calls, meddlers[1].calls);
        EXPECT_EQ(meddlers[0].seen, meddlers[1].seen);
        for (int g = 0; g < 2; ++g)
        {
            if (c.where == OnEntity)
                heard[g]->getAttachedObjects()[0]->setListener(nullptr);
            else
                heard[g]->setListener(nullptr);
        }
        for (int frame = 0; frame < 3; ++frame)
        {
            for (int g = 0; g < 2; ++g)
                meddlers[g].target->setPosition(Real(frame), 2, 0);
            updateAndCompare("the field still, user code moving the cube");
        }
        for (int frame = 0; frame < 2; ++frame)
        {
            turn(0.05f);
            updateAndCompare("a turn after the listener");
        }
    }
}

// A cube that a listener moves after the cube's own update asks for an update
// that the engine's walk no longer takes up, and no turn asks again: the
// engine leaves it as it was for good, and so must this manager.
TEST_F(ParallelScene, ACubeMovedByAListenerAfterItsUpdateStaysAsTheEngineLeavesIt)
{
    app.parallel().setThreads(4);
    updateAndCompare("first update");
    Meddler meddlers[2];
    const size_t moved = cubeOnTheSameSide(ours, engine, 900, 700, true);
    for (int g = 0; g < 2; ++g)
    {
        Graph& graph = g == 0 ? ours : engine;
        meddlers[g].target = graph.nodes[moved];
        meddlers[g].moves = true;
        graph.nodes[900]->setListener(&meddlers[g]);
    }
    turn(0.05f);
    updateAndCompare("the listener moves a cube after its update");
    for (int g = 0; g < 2; ++g)
        (g == 0 ? ours : engine).nodes[900]->setListener(nullptr);
    for (int frame = 0; frame < 3; ++frame)
    {
        turn(0.05f);
        updateAndCompare("a turn");
    }
    // The engine never updates that cube again: its derived transform is the
    // one of before the move, and so must ours be.
    EXPECT_EQ(EngineView::position(*engine.nodes[moved]).y, 0);
    EXPECT_EQ(EngineView::position(*ours.nodes[moved]).y, 0);
    EXPECT_EQ(engine.nodes[moved]->getPosition().y, 1);
}
