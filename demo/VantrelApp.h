#pragma once

#include "ExampleApplication.h"

#include <vector>

namespace Ogre
{
class Entity;
}

/// The cube field demo: 250 x 250 cubes, each its own entity on its own node,
/// turned every frame by the demo's frame listener.
class VantrelApp : public Ogre::ExampleApplication
{
public:
    VantrelApp();
    ~VantrelApp() override;

    static constexpr int fieldSize = 250;     // cubes along each axis
    static constexpr float cubeSpacing = 0.5f; // world units between neighbouring cubes
    static constexpr float cubeScale = 0.2f;

protected:
    void buildScene() override;
    void makeFrameListener() override;

    /// Every cube's entity, in creation order: entry i * 250 + j is cell (i, j).
    std::vector<Ogre::Entity*> cubeEntities;
};
