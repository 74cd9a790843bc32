// The smallest program on the framework: one lit cube, and everything the
// framework gives (the free camera, the statistics, F, H, G, Print Screen).

#include "ExampleApplication.h"
#include "RunApplication.h"

#include <Ogre.h>

class MinimalApp : public Ogre::ExampleApplication
{
protected:
    void buildScene() override
    {
        sceneManager->setAmbientLight(Ogre::ColourValue(0.3f, 0.3f, 0.3f));
        Ogre::SceneNode* world = sceneManager->getRootSceneNode();
        world->createChildSceneNode(Ogre::Vector3(300, 400, 500))->attachObject(sceneManager->createLight());
        Ogre::SceneNode* cube = world->createChildSceneNode();
        cube->attachObject(sceneManager->createEntity(Ogre::SceneManager::PT_CUBE));
        cube->yaw(Ogre::Degree(30));
        cube->pitch(Ogre::Degree(20));
    }
};

int main()
{
    MinimalApp app;
    return vantrel::runApplication(app);
}
