#include "VantrelApp.h"

#include "BusyWindow.h"
#include "Deprecated.h"
#include "EngineWorkarounds.h"
#include "HeapPrefault.h"
#include "LeanDraw.h"
#include "ParallelSceneManager.h"
#include "VantrelLister.h"

#include <Ogre.h>

#include <cstdio>
#include <string>

using namespace Ogre;

namespace
{
// What the engine allocates on the heap for one cube (its entity, sub-entity,
// node and their entries in the scene manager's lists): about 1,750 bytes
// measured on this engine. The room made ahead stays a little under it, so
// that all of it is used and the run's memory does not grow.
constexpr std::size_t heapPerCube = 1600;
// Freed space the heap keeps at its top during the frames: well above what a
// frame takes and frees (a few hundred kilobytes), far below the field.
constexpr std::size_t frameHeapTop = 32u * 1024 * 1024;

// "cube/<index>": short enough for the string's own room (no allocation).
String cubeName(std::size_t index)
{
    char text[24];
    std::snprintf(text, sizeof text, "cube/%zu", index);
    return text;
}
}

VantrelApp::VantrelApp(int cubesPerSide, unsigned threadCount)
    : fieldSize(cubesPerSide)
    , threads(threadCount)
{
}

VantrelApp::~VantrelApp()
{
    // Only the array's storage is ours; the entities belong to the scene manager.
    std::vector<Entity*>().swap(cubeEntities);
}

void VantrelApp::run()
{
    try
    {
        ExampleApplication::run();
    }
    catch (const BuildAbandoned& end)
    {
        vantrel::platform::endWithoutTeardown("The program was asked to end while the field was built (" +
                                              std::to_string(end.built) + " of " + std::to_string(end.cubes) +
                                              " cubes); it ends without taking them apart");
    }
}

void VantrelApp::makeSceneManager()
{
    if (threads == 1)
    {
        ExampleApplication::makeSceneManager();
        return;
    }
    // Where the threaded path does not give this engine's results, the
    // engine's own scene manager (and the log and standard error say so).
    sceneManager = vantrel::parallelscene::ParallelSceneManager::create(*root, "ExampleSMInstance", threads);
    if (!sceneManager)
    {
        ExampleApplication::makeSceneManager();
        return;
    }
}

void VantrelApp::buildScene()
{
    sceneManager->setAmbientLight(ColourValue(0.1f, 0.1f, 0.1f, 1));
    camera->getViewport()->setBackgroundColour(ColourValue(0.241f, 0.241f, 0.241f, 1));

    Light* light = sceneManager->createLight();
    light->setType(Light::LT_DIRECTIONAL);
    ALLOW_DEPRECATED_BEGIN
    light->setDirection(Vector3(1, -1, -1).normalisedCopy());
    ALLOW_DEPRECATED_END
    light->setDiffuseColour(ColourValue::White);
    light->setSpecularColour(ColourValue::White);
    light->setVisibilityFlags(0xFFFFFFFFu); // visible to every viewport mask

    camera->setNearClipDistance(0.1f);
    camera->setFarClipDistance(300);
    ALLOW_DEPRECATED_BEGIN
    camera->setPosition(0, 1, -1);
    camera->lookAt(0, 0, 0);
    ALLOW_DEPRECATED_END

    vantrel::engineguards::requireWholeMeshFile("Cube_d.mesh");
    const size_t cubes = static_cast<size_t>(fieldSize) * static_cast<size_t>(fieldSize);
    cubeEntities.reserve(cubes);
    // The pages for the field's objects are mapped in on another core, a few
    // megabytes ahead of the loop that fills them (not with one thread: then
    // the program has no thread of its own). The threaded scene manager makes
    // its nodes in blocks of its own, which are mapped in beside the heap.
    auto* const parallel = dynamic_cast<vantrel::parallelscene::ParallelSceneManager*>(sceneManager);
    HeapPrefault room(threads == 1 ? 0
                                   : cubes * (heapPerCube - (parallel ? vantrel::parallelscene::NodeBlocks::bytesPerNode : 0)),
                      {}, threads != 1 && parallel ? parallel->reserveNodes(cubes) : HeapPrefault::Ranges());
    // A large field takes seconds; the window says how far it got, and a user
    // who closes it meanwhile is not kept waiting.
    vantrel::platform::BusyWindow busy(window, "building the field");
    SceneNode* rootNode = sceneManager->getRootSceneNode();
    // The engine names an entity made without a name through a string stream
    // of its own, made and taken apart again for every name: about a tenth
    // of the build. With the threaded scene manager the cubes are named here
    // ("cube/0", "cube/1", ...); with one thread the engine names them, as
    // the design's program does.
    const bool named = parallel != nullptr;
    for (int i = 0; i < fieldSize; ++i)
    {
        for (int j = 0; j < fieldSize; ++j)
        {
            Entity* cube = named ? sceneManager->createEntity(cubeName(cubeEntities.size()), "Cube_d.mesh")
                                 : sceneManager->createEntity("Cube_d.mesh");
            SceneNode* node = rootNode->createChildSceneNode(Vector3::ZERO, Quaternion::IDENTITY);
            node->attachObject(cube);
            node->setPosition(i * cubeSpacing, 0, j * cubeSpacing);
            node->scale(cubeScale, cubeScale, cubeScale);
            cubeEntities.push_back(cube);
            if (busy.progress(cubeEntities.size(), cubes))
                throw BuildAbandoned{cubeEntities.size(), cubes};
        }
    }
}

void VantrelApp::makeFrameListener()
{
    // The field is built; from here on the heap serves the frames.
    keepFreedHeapTop(frameHeapTop);
    auto* parallel = dynamic_cast<vantrel::parallelscene::ParallelSceneManager*>(sceneManager);
    auto* lister = new VantrelLister(window, camera, &cubeEntities, parallel);
    frameListener = lister;
    root->addFrameListener(frameListener);
    if (threads != 1)
        leanDraw = std::make_unique<vantrel::leandraw::LeanDraw>(*sceneManager);
    lister->drawWith(leanDraw.get());
}
