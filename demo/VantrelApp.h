#pragma once

#include "ExampleApplication.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Ogre
{
class Entity;
}
namespace vantrel::leandraw
{
class LeanDraw;
}

/// The cube field demo: 250 x 250 cubes (or another field size), each its own
/// entity on its own node, turned every frame by the demo's frame listener.
/// Its scene manager updates and culls the field on every core, and the cubes
/// are drawn the lean way (see vantrel::leandraw::LeanDraw); with one thread
/// it is the engine's own generic scene manager, drawing as the engine does,
/// and everything runs on the one thread that enters the program.
class VantrelApp : public Ogre::ExampleApplication
{
public:
    static constexpr int defaultFieldSize = 250;

    /// Thrown out of the start-up when the user asked to end the program while
    /// the field was being built (see vantrel::platform::BusyWindow).
    struct BuildAbandoned
    {
        std::size_t built, cubes;
    };

    /// `threads` counts the render thread: 0 one per core the process may
    /// use, 1 the engine's generic scene manager and no thread of the
    /// program's own.
    explicit VantrelApp(int fieldSize = defaultFieldSize, unsigned threads = 0);
    ~VantrelApp() override;

    /// The framework's run; a build that the user ends early (BuildAbandoned)
    /// ends the process on the spot, without taking the field apart.
    void run() override;

    const int fieldSize;                       // cubes along each axis
    const unsigned threads;
    static constexpr float cubeSpacing = 0.5f; // world units between neighbouring cubes
    static constexpr float cubeScale = 0.2f;

protected:
    /// The scene manager that shares the field's update and culling out over
    /// the cores (see ParallelSceneManager), under the framework's name; with
    /// one thread the framework's own (the engine's generic one).
    void makeSceneManager() override;
    void buildScene() override;
    void makeFrameListener() override;

    /// Every cube's entity, in creation order: entry i * fieldSize + j is cell (i, j).
    std::vector<Ogre::Entity*> cubeEntities;
    /// The cubes' lean drawing (with more than one thread), made with the
    /// frame listener and given to it for its key; gone before the scene manager.
    std::unique_ptr<vantrel::leandraw::LeanDraw> leanDraw;
};
