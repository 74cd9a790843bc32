// The cubes' lean drawing: the same picture as the engine's own drawing, each
// cube still its own draw call (a bare GL one for every visible cube but the
// run's first, counted in the render system's statistics), the GL state left as
// the engine's own drawing leaves it, nothing allocated while it draws, and
// key L.

#include "AllocationCount.h"
#include "FakeInput.h"
#include "LeanDraw.h"
#include "ListenerProbe.h"
#include "ParallelSceneManager.h"
#include "VantrelApp.h"
#include "VantrelLister.h"
#include "Workspace.h"

#include <Ogre.h>
#include <OgreGpuProgramParams.h>
#include <OgreRenderQueueListener.h>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Ogre;
using testing_support::Workspace;

namespace
{

class LeanLister : public VantrelLister
{
public:
    using VantrelLister::VantrelLister;
    using ExampleFrameListener::input;
    using ExampleFrameListener::statusText;
};

/// The demo (threaded scene manager, lean drawing made by the demo itself) at
/// a small field, with its members in reach.
class LeanApp : public VantrelApp
{
public:
    explicit LeanApp(int field, unsigned threadCount = 0)
        : VantrelApp(field, threadCount)
    {
    }
    using VantrelApp::camera;
    using VantrelApp::cubeEntities;
    using VantrelApp::leanDraw;
    using VantrelApp::prepare;
    using VantrelApp::root;
    using VantrelApp::sceneManager;
    using VantrelApp::window;

    LeanLister& lister() { return dynamic_cast<LeanLister&>(*frameListener); }

    // The lister made as the demo makes it, and taken off the root: the field
    // stays still between the pictures.
    void makeFrameListener() override
    {
        VantrelApp::makeFrameListener();
        // The demo's own listener gives way (and its input) to one with its
        // status line in reach, given the drawing that the demo made.
        root->removeFrameListener(frameListener);
        delete frameListener;
        auto* own = new LeanLister(window, camera, &cubeEntities,
                                   dynamic_cast<vantrel::parallelscene::ParallelSceneManager*>(sceneManager));
        own->drawWith(leanDraw.get());
        frameListener = own;
    }

    std::vector<uint8> picture()
    {
        EXPECT_TRUE(root->renderOneFrame());
        std::vector<uint8> pixels(size_t(window->getWidth()) * window->getHeight() * 4);
        const PixelBox box(window->getWidth(), window->getHeight(), 1, PF_BYTE_RGBA, pixels.data());
        window->copyContentsToMemory(box, box);
        return pixels;
    }

    // A frame drawn the engine's way, the lean drawing on again after it.
    std::vector<uint8> enginePicture()
    {
        leanDraw->setEnabled(false);
        std::vector<uint8> pixels = picture();
        leanDraw->setEnabled(true);
        return pixels;
    }

    // Cubes whose bounds the camera sees: the engine's own answer.
    size_t cubesInView() const
    {
        size_t seen = 0;
        for (Entity* cube : cubeEntities)
            seen += camera->isVisible(cube->getWorldBoundingBox(true)) ? 1 : 0;
        return seen;
    }
};

size_t differingPixels(const std::vector<uint8>& a, const std::vector<uint8>& b)
{
    size_t differing = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        differing += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] ? 1 : 0;
    return differing + (a.size() != b.size() ? 1 : 0);
}

/// Allocations of this thread while the main render queue group is drawn.
struct MainGroupAllocations : RenderQueueListener
{
    std::uint64_t start = 0, total = 0;
    void renderQueueStarted(uint8 group, const String&, bool&) override
    {
        if (group == RENDER_QUEUE_MAIN)
            start = alloc_count::thisThread();
    }
    void renderQueueEnded(uint8 group, const String&, bool&) override
    {
        if (group == RENDER_QUEUE_MAIN)
            total += alloc_count::thisThread() - start;
    }
};

/// The world matrix that the render system believes loaded (the one it
/// multiplies a new view matrix by): its fixed-function parameters' own.
struct WorldMatrixPeek : RenderSystem
{
    static void read(const RenderSystem& system, float (&world)[16])
    {
        const GpuProgramParametersPtr& params = system.*(&WorldMatrixPeek::mFixedFunctionParams);
        for (const GpuProgramParameters::AutoConstantEntry& entry : params->getAutoConstants())
            if (entry.paramType == GpuProgramParameters::ACT_WORLD_MATRIX)
                std::copy_n(params->getFloatPointer(entry.physicalIndex), 16, world);
    }
};

/// The GL state that the engine's state cache and its next draw rely on, as
/// the main render queue group leaves it, and the world matrix the render
/// system believes it loaded.
struct GLStateAfterTheField : RenderQueueListener
{
    explicit GLStateAfterTheField(const RenderSystem& renderSystem)
        : system(renderSystem)
    {
    }
    const RenderSystem& system;
    struct State
    {
        GLboolean arrays[4] = {};
        GLint arrayBuffer = -1, elementBuffer = -1, matrixMode = 0, clientTexture = 0;
        GLint colourControl = 0;
        GLboolean colourSum = GL_FALSE;
        GLfloat modelview[16] = {}, shininess[2] = {-1, -1};
        float world[16] = {};
        bool operator==(const State& o) const
        {
            return std::equal(arrays, arrays + 4, o.arrays) && arrayBuffer == o.arrayBuffer &&
                   elementBuffer == o.elementBuffer && matrixMode == o.matrixMode &&
                   clientTexture == o.clientTexture && colourControl == o.colourControl && colourSum == o.colourSum &&
                   std::equal(shininess, shininess + 2, o.shininess) &&
                   std::equal(modelview, modelview + 16, o.modelview) &&
                   std::equal(world, world + 16, o.world);
        }
    } last;
    void renderQueueEnded(uint8 group, const String&, bool&) override
    {
        if (group != RENDER_QUEUE_MAIN)
            return;
        const GLenum arrays[4] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY};
        for (int i = 0; i < 4; ++i)
            last.arrays[i] = glIsEnabled(arrays[i]);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &last.arrayBuffer);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &last.elementBuffer);
        glGetIntegerv(GL_MATRIX_MODE, &last.matrixMode);
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &last.clientTexture);
        glGetFloatv(GL_MODELVIEW_MATRIX, last.modelview);
        glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &last.colourControl);
        last.colourSum = glIsEnabled(GL_COLOR_SUM);
        glGetMaterialfv(GL_FRONT, GL_SHININESS, &last.shininess[0]);
        glGetMaterialfv(GL_BACK, GL_SHININESS, &last.shininess[1]);
        WorldMatrixPeek::read(system, last.world);
    }
};

struct ViewCase
{
    const char* name;
    VantrelLister::View view;
};
const ViewCase views[] = {{"start", VantrelLister::View::Start},
                          {"above", VantrelLister::View::Above},
                          {"row", VantrelLister::View::AlongARow}};

// In each view, the still field drawn lean and by the engine: the same
// pixels, the same draw calls, and every cube in view but the run's first
// drawn lean.
TEST(LeanDraw, SamePictureAndDrawCallsAsTheEngineInEveryViewEachVisibleCubeDrawnLean)
{
    Workspace workspace;
    LeanApp app(40);
    ASSERT_TRUE(app.prepare());
    ASSERT_TRUE(app.leanDraw);
    ASSERT_TRUE(app.leanDraw->available()) << "the tests run on the fixed-function GL render system";
    // Turned, so that the cubes' faces are not all square to the camera.
    for (size_t i = 0; i < app.cubeEntities.size(); ++i)
        app.cubeEntities[i]->getParentSceneNode()->roll(Radian(0.001f * Real(i)));
    for (const ViewCase& c : views)
    {
        SCOPED_TRACE(c.name);
        app.lister().showView(c.view);
        app.leanDraw->setEnabled(false);
        app.picture(); // the camera's new place settled
        const std::vector<uint8> engine = app.picture();
        const size_t engineBatches = app.window->getStatistics().batchCount;
        const size_t engineTriangles = app.window->getStatistics().triangleCount;
        const size_t leanBefore = app.leanDraw->leanDraws();
        EXPECT_EQ(leanBefore, 0u);
        EXPECT_EQ(app.leanDraw->standInsQueued(), 0u) << "the engine's queue while the engine draws";

        app.leanDraw->setEnabled(true);
        const std::vector<uint8> lean = app.picture();
        const size_t inView = app.cubesInView();
        ASSERT_GT(inView, 1u);
        EXPECT_EQ(differingPixels(engine, lean), 0u);
        EXPECT_EQ(app.window->getStatistics().batchCount, engineBatches);
        EXPECT_EQ(app.window->getStatistics().triangleCount, engineTriangles);
        EXPECT_EQ(app.leanDraw->leanDraws() - leanBefore, inView - 1);
        EXPECT_EQ(app.leanDraw->bareDraws(), app.leanDraw->leanDraws()) << "every lean cube a bare draw";
        EXPECT_EQ(app.leanDraw->bareDrawsMadeAhead(), app.leanDraw->bareDraws()) << "its matrix made on the workers";
        EXPECT_EQ(app.leanDraw->bareDrawsKnownAhead(), app.leanDraw->bareDraws()) << "its sub-entity not read to draw it";
        // The cube's material has no specular colour: no specular state.
        EXPECT_EQ(app.leanDraw->bareDrawsWithoutSpecular(), app.leanDraw->bareDraws());
        // The cubes kept out of the engine's queue: all in one stand-in.
        EXPECT_EQ(app.leanDraw->cubesInStandIns(), inView);
        EXPECT_EQ(app.leanDraw->standInsQueued(), 1u);
        app.leanDraw->setEnabled(false);
        app.picture();
        EXPECT_EQ(app.leanDraw->leanDraws() - leanBefore, inView - 1) << "nothing lean while off";
        EXPECT_EQ(app.leanDraw->cubesInStandIns(), inView) << "nothing kept out of the queue while off";
        // The counter from zero again for the next view.
        app.leanDraw.reset();
        app.leanDraw = std::make_unique<vantrel::leandraw::LeanDraw>(*app.sceneManager);
        app.lister().drawWith(app.leanDraw.get());
    }
    EXPECT_EQ(app.cubeEntities.size(), 1600u);
}

// What the engine must do itself is left to it: a cube that is mirrored, and
// one that is not scaled, are each drawn by the engine (as heads of runs of
// their own) right after a run of bare draws, and a node with a second cube
// on it is queued the engine's way between two stand-ins; the picture stays
// the engine's, and the GL state the field leaves behind (client arrays,
// buffer bindings, the modelview loaded) is what the engine's drawing leaves.
TEST(LeanDraw, CubesThatNeedOtherStateAreTheEnginesAndTheStateIsLeftAsTheEngineLeavesIt)
{
    Workspace workspace;
    LeanApp app(40); // enough children of the root for the threaded search
    ASSERT_TRUE(app.prepare());
    app.lister().showView(VantrelLister::View::Above);
    app.cubeEntities[300]->getParentSceneNode()->setScale(-0.2f, 0.2f, 0.2f);
    app.cubeEntities[301]->getParentSceneNode()->setScale(1, 1, 1);
    app.cubeEntities[600]->getParentSceneNode()->setScale(0.3f, 0.3f, 0.3f); // scaled still: lean
    SceneNode* twoCubes = app.cubeEntities[900]->getParentSceneNode();
    Entity* second = app.sceneManager->createEntity("Cube_d.mesh");
    twoCubes->attachObject(second);
    twoCubes->yaw(Degree(30));
    app.cubeEntities[1200]->setVisible(false); // neither queued nor bounded
    GLStateAfterTheField state(*app.root->getRenderSystem());
    app.sceneManager->addRenderQueueListener(&state);
    app.leanDraw->setEnabled(false);
    app.picture();
    const std::vector<uint8> engine = app.picture();
    const GLStateAfterTheField::State engineState = state.last;
    const VisibleObjectsBoundsInfo engineBounds = app.sceneManager->getVisibleObjectsBoundsInfo(app.camera);
    app.leanDraw->setEnabled(true);
    const size_t engineBefore = app.leanDraw->engineDraws(), leanBefore = app.leanDraw->leanDraws();
    const std::vector<uint8> lean = app.picture();
    app.sceneManager->removeRenderQueueListener(&state);
    EXPECT_EQ(differingPixels(engine, lean), 0u);
    const size_t inView = app.cubesInView();
    ASSERT_EQ(inView, 1600u);
    // The engine draws the first cube, the mirrored one, the unscaled one and
    // the one after it (a run's first again); the cube scaled otherwise, and
    // both on the node with two, are lean; the hidden one is not drawn.
    EXPECT_EQ(app.leanDraw->leanDraws() - leanBefore, inView + 1 - 4 - 1);
    EXPECT_EQ(app.leanDraw->bareDraws(), app.leanDraw->leanDraws());
    EXPECT_EQ(app.leanDraw->engineDraws() - engineBefore, 4u);
    EXPECT_EQ(app.leanDraw->cubesInStandIns(), inView - 1 - 1);
    // What the search found in view, as the engine's queueing bounds it.
    const VisibleObjectsBoundsInfo& leanBounds = app.sceneManager->getVisibleObjectsBoundsInfo(app.camera);
    EXPECT_EQ(leanBounds.aabb, engineBounds.aabb);
    EXPECT_EQ(leanBounds.receiverAabb, engineBounds.receiverAabb);
    EXPECT_EQ(leanBounds.minDistance, engineBounds.minDistance);
    EXPECT_EQ(leanBounds.maxDistance, engineBounds.maxDistance);
    EXPECT_EQ(leanBounds.minDistanceInFrustum, engineBounds.minDistanceInFrustum);
    EXPECT_EQ(leanBounds.maxDistanceInFrustum, engineBounds.maxDistanceInFrustum);
    EXPECT_EQ(app.leanDraw->standInsQueued(), 2u) << "the cubes before the node with two, and those after it";
    EXPECT_TRUE(state.last == engineState);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(state.last.arrays[i]) << "client array " << i << " left enabled";
    EXPECT_NE(state.last.elementBuffer, 0) << "the state was read while the field's buffers were bound";
    EXPECT_EQ(state.last.colourControl, GL_SEPARATE_SPECULAR_COLOR) << "as the render system lights";
    EXPECT_TRUE(state.last.colourSum);
    EXPECT_GT(state.last.shininess[0], 0) << "the cube material's shininess";

    // With a specular colour, the bare draws keep the render system's
    // specular state: the picture (a highlight on faces towards the light)
    // is still the engine's.
    Pass* cubePass = MaterialManager::getSingleton().getByName("Cube_d")->getTechnique(0)->getPass(0);
    cubePass->setSpecular(ColourValue(0.6f, 0.6f, 0.6f));
    cubePass->setShininess(4);
    const std::vector<uint8> engineShiny = app.enginePicture();
    const size_t bareBefore = app.leanDraw->bareDraws(), withoutBefore = app.leanDraw->bareDrawsWithoutSpecular();
    const std::vector<uint8> leanShiny = app.picture();
    EXPECT_EQ(differingPixels(engineShiny, leanShiny), 0u);
    EXPECT_GT(differingPixels(engine, leanShiny), 1000u) << "the specular colour shows";
    EXPECT_GT(app.leanDraw->bareDraws(), bareBefore + 1000);
    EXPECT_EQ(app.leanDraw->bareDrawsWithoutSpecular(), withoutBefore);
    cubePass->setSpecular(ColourValue::Black);
    cubePass->setShininess(1);

    // A plate, another mesh in the cubes' material, in the cubes' stand-in:
    // drawn by the engine from its own buffers, as the head of a run, and
    // so is the cube after it. Wireframe, the engine draws a renderable
    // whose mode may be overridden as wireframe and one whose mode may not
    // in its pass's mode: a cube with its own mode heads a run too.
    ManualObject plateShape("plate shape");
    plateShape.begin("Cube_d", RenderOperation::OT_TRIANGLE_LIST);
    for (const Vector2& corner : {Vector2(-3, -3), Vector2(-3, 3), Vector2(3, 3), Vector2(3, -3)})
    {
        plateShape.position(corner.x, 0.6f, corner.y);
        plateShape.normal(0, 1, 0);
        plateShape.textureCoord(0.5f, 0.5f);
    }
    plateShape.quad(0, 1, 2, 3);
    plateShape.end();
    plateShape.convertToMesh("plate.mesh");
    Entity* plate = app.sceneManager->createEntity("plate.mesh");
    SceneNode* plateNode = app.cubeEntities[450]->getParentSceneNode();
    plateNode->detachObject(app.cubeEntities[450]);
    plateNode->attachObject(plate);
    const std::vector<uint8> enginePlate = app.enginePicture();
    const size_t engineBeforePlate = app.leanDraw->engineDraws();
    const std::vector<uint8> leanPlate = app.picture();
    EXPECT_EQ(differingPixels(enginePlate, leanPlate), 0u);
    EXPECT_GT(differingPixels(engine, leanPlate), 100u) << "the plate shows";
    EXPECT_EQ(app.leanDraw->engineDraws() - engineBeforePlate, 4u + 2u);
    app.cubeEntities[451]->getSubEntity(0)->setPolygonModeOverrideable(false);
    app.camera->setPolygonMode(PM_WIREFRAME);
    const std::vector<uint8> engineWire = app.enginePicture();
    const size_t engineBeforeWire = app.leanDraw->engineDraws(), knownBeforeWire = app.leanDraw->bareDrawsKnownAhead();
    const std::vector<uint8> leanWire = app.picture();
    EXPECT_EQ(differingPixels(engineWire, leanWire), 0u);
    EXPECT_EQ(app.leanDraw->engineDraws() - engineBeforeWire, 4u + 2u + 1u) << "the solid cube and the one after it";
    EXPECT_EQ(app.leanDraw->bareDrawsKnownAhead(), knownBeforeWire) << "wireframe: every cube's mode read";
    app.camera->setPolygonMode(PM_SOLID);
    app.cubeEntities[451]->getSubEntity(0)->setPolygonModeOverrideable(true);
    plateNode->detachObject(plate);
    plateNode->attachObject(app.cubeEntities[450]);

    // A point light gives each cube a light list of its own: the cubes are
    // then queued the engine's way, and the picture is still the engine's.
    Light* lamp = app.sceneManager->createLight();
    lamp->setType(Light::LT_POINT);
    app.sceneManager->getRootSceneNode()->createChildSceneNode(Vector3(0, 2, 0))->attachObject(lamp);
    const std::vector<uint8> engineLit = app.enginePicture();
    const size_t standInsBefore = app.leanDraw->standInsQueued();
    EXPECT_EQ(differingPixels(engineLit, app.picture()), 0u);
    EXPECT_EQ(app.leanDraw->standInsQueued(), standInsBefore);
}

// The cubes' modelview matrices are made on the workers at the end of the
// search; a cube moved after that and before the drawing (here by a render
// queue listener) is drawn where the engine draws it, and the matrices made
// ahead are not used in that frame.
TEST(LeanDraw, ACubeMovedAfterTheSearchIsDrawnWhereTheEngineDrawsIt)
{
    struct Mover : RenderQueueListener
    {
        SceneNode* node = nullptr;
        Vector3 home, moved;
        void renderQueueStarted(uint8 group, const String&, bool&) override
        {
            if (group == RENDER_QUEUE_MAIN)
                node->setPosition(moved);
        }
        void renderQueueEnded(uint8 group, const String&, bool&) override
        {
            if (group == RENDER_QUEUE_MAIN)
                node->setPosition(home);
        }
    } mover;
    Workspace workspace;
    LeanApp app(40);
    ASSERT_TRUE(app.prepare());
    app.lister().showView(VantrelLister::View::Above);
    mover.node = app.cubeEntities[820]->getParentSceneNode();
    mover.home = mover.node->getPosition();
    mover.moved = mover.home + Vector3(0.2f, 0, 0.15f);
    app.leanDraw->setEnabled(true);
    const std::vector<uint8> still = app.picture();
    app.sceneManager->addRenderQueueListener(&mover);
    app.leanDraw->setEnabled(false);
    app.picture();
    const std::vector<uint8> engine = app.picture();
    EXPECT_NE(differingPixels(engine, still), 0u) << "the move shows";
    app.leanDraw->setEnabled(true);
    const size_t bareBefore = app.leanDraw->bareDraws(), aheadBefore = app.leanDraw->bareDrawsMadeAhead();
    EXPECT_EQ(differingPixels(engine, app.picture()), 0u);
    EXPECT_GT(app.leanDraw->bareDraws(), bareBefore);
    EXPECT_EQ(app.leanDraw->bareDrawsMadeAhead(), aheadBefore);
    app.sceneManager->removeRenderQueueListener(&mover);
    app.picture();
    EXPECT_EQ(differingPixels(still, app.picture()), 0u);
    EXPECT_GT(app.leanDraw->bareDrawsMadeAhead(), aheadBefore) << "made ahead again once nothing moves after the search";
}

// Drawing the field lean allocates nothing of its own. The GL driver (Mesa)
// allocates on each draw call, which both ways make alike; so the lean
// frames are held against the engine's, in turns. Outside the drawing, the
// lean frames allocate nothing a cube: the cubes kept out of the engine's
// queue take none of its map nodes.
TEST(LeanDraw, DrawingTheFieldAllocatesNoMoreThanTheEnginesDrawing)
{
    if (!alloc_count::active())
        GTEST_SKIP() << "allocations are not counted in this build";
    Workspace workspace;
    LeanApp app(40);
    ASSERT_TRUE(app.prepare());
    app.lister().showView(VantrelLister::View::Above);
    MainGroupAllocations allocations;
    app.sceneManager->addRenderQueueListener(&allocations);
    std::uint64_t byWay[2] = {0, 0}, wholeFrames[2] = {0, 0}; // engine, lean
    const size_t leanBefore = app.leanDraw->leanDraws();
    for (int turn = 0; turn < 8; ++turn)
    {
        const bool lean = turn % 2 == 1;
        app.leanDraw->setEnabled(lean);
        ASSERT_TRUE(app.root->renderOneFrame());
        allocations.total = 0;
        const std::uint64_t before = alloc_count::thisThread();
        for (int frame = 0; frame < 5; ++frame)
            ASSERT_TRUE(app.root->renderOneFrame());
        wholeFrames[lean] += alloc_count::thisThread() - before;
        byWay[lean] += allocations.total;
    }
    app.sceneManager->removeRenderQueueListener(&allocations);
    EXPECT_EQ(app.leanDraw->leanDraws() - leanBefore, 4 * 6 * (app.cubeEntities.size() - 1));
    EXPECT_EQ(app.leanDraw->bareDraws(), app.leanDraw->leanDraws());
    EXPECT_EQ(app.leanDraw->cubesInStandIns(), 4 * 6 * app.cubeEntities.size());
    std::printf("allocations while the field is drawn, 20 frames: engine %llu, lean %llu\n",
                static_cast<unsigned long long>(byWay[0]), static_cast<unsigned long long>(byWay[1]));
    std::printf("allocations in the whole frames: engine %llu, lean %llu\n",
                static_cast<unsigned long long>(wholeFrames[0]), static_cast<unsigned long long>(wholeFrames[1]));
    EXPECT_LE(byWay[1], byWay[0]);
    // Outside the drawing, in 20 frames of 1,600 cubes: none a cube (the
    // engine's queueing makes one a cube, a map node of its queue).
    EXPECT_LT(wholeFrames[1] - byWay[1], app.cubeEntities.size());
    EXPECT_GE(wholeFrames[0] - byWay[0], 4 * 5 * app.cubeEntities.size());
}

// L, tapped on the keyboard, switches between the lean way and the
// engine's and says which; with one thread (the original program) there is
// no lean drawing, and L says that the engine draws.
TEST(LeanDraw, KeyLSwitchesTheDrawingAndOneThreadIsTheEngines)
{
    for (unsigned threads : {0u, 1u})
    {
        SCOPED_TRACE(threads);
        Workspace workspace;
        LeanApp app(4, threads);
        ASSERT_TRUE(app.prepare());
        LeanLister& lister = app.lister();
        testing_support::FakeInputFactory factory;
        const testing_support::InputDoubles doubles = testing_support::useDoubles(lister.input, factory);
        if (threads == 1)
        {
            EXPECT_FALSE(app.leanDraw);
            EXPECT_EQ(dynamic_cast<vantrel::leandraw::LeanDraw*>(app.sceneManager->getQueuedRenderableVisitor()),
                      nullptr);
        }
        else
            ASSERT_TRUE(app.leanDraw && app.leanDraw->isEnabled()) << "lean by default";
        for (const char* said : {"Drawing: the engine's, every cube", "Drawing: lean, the engine's state once per run of cubes"})
        {
            doubles.keyboard->tap(OIS::KC_L);
            FrameEvent frame;
            frame.timeSinceLastFrame = frame.timeSinceLastEvent = 0.05f;
            ASSERT_TRUE(lister.frameRenderingQueued(frame));
            if (threads == 1)
                EXPECT_EQ(lister.statusText, "Drawing: the engine's");
            else
            {
                EXPECT_EQ(lister.statusText, said);
                EXPECT_EQ(app.leanDraw->isEnabled(), lister.statusText.find("lean") != String::npos);
            }
        }
        lister.releaseInput();
    }
}

}
