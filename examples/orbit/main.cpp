// What a program adds to the framework: a scene of its own (spheres orbiting a
// light), a key of its own (Space pauses the orbit), a status line, and work
// of its own every frame that the frame-time graph (G) shows as "orbit".

#include "ExampleApplication.h"
#include "RunApplication.h"

#include <Ogre.h>

#include <string>

class OrbitApp : public Ogre::ExampleApplication
{
public:
    OrbitApp()
    {
        setWindowTitle("Orbit");
        setCameraStart(Ogre::Vector3(0, 250, 550), Ogre::Vector3(0, 0, 0));
    }

protected:
    void buildScene() override
    {
        using namespace Ogre;
        sceneManager->setAmbientLight(ColourValue(0.15f, 0.15f, 0.15f));
        camera->getViewport()->setBackgroundColour(ColourValue(0.241f, 0.241f, 0.241f));
        SceneNode* world = sceneManager->getRootSceneNode();

        // The light, and an unlit sphere where it is.
        world->createChildSceneNode()->attachObject(sceneManager->createLight());
        Entity* sun = sceneManager->createEntity(SceneManager::PT_SPHERE);
        sun->setMaterialName("BaseWhiteNoLighting");
        world->createChildSceneNode()->attachObject(sun);

        // A ring of spheres, each of its own colour, on one node that turns.
        pivot = world->createChildSceneNode();
        for (int i = 0; i < spheres; ++i)
        {
            MaterialPtr colour = MaterialManager::getSingleton().getByName("BaseWhite")->clone("Orbit/" + std::to_string(i));
            colour->setDiffuse(ColourValue(0.3f + 0.7f * float(i % 3 == 0), 0.3f + 0.7f * float(i % 3 == 1),
                                           0.3f + 0.7f * float(i % 3 == 2)));
            Entity* sphere = sceneManager->createEntity(SceneManager::PT_SPHERE);
            sphere->setMaterial(colour);
            const Radian angle(Math::TWO_PI * Real(i) / spheres);
            SceneNode* node = pivot->createChildSceneNode(Vector3(Math::Cos(angle), 0, Math::Sin(angle)) * 220);
            node->setScale(Vector3(0.4f));
            node->attachObject(sphere);
        }

        addFrameWork("orbit", [this](const FrameEvent& evt) {
            if (!paused)
                pivot->yaw(Radian(0.5f * evt.timeSinceLastFrame));
        });
        addKey("Space", "pause or resume the orbit", OIS::KC_SPACE, [this] {
            paused = !paused;
            showState();
        });
        showState();
    }

private:
    void showState()
    {
        statusLine().show(paused ? "Orbit paused (Space resumes)" : std::to_string(spheres) + " spheres orbiting");
    }

    static constexpr int spheres = 12;
    Ogre::SceneNode* pivot = nullptr;
    bool paused = false;
};

int main()
{
    OrbitApp app;
    return vantrel::runApplication(app);
}
