// A small demo on the installed framework: a row of five cubes, built from a
// mesh made here in code, with an unlit material made here too; the
// framework's camera, keys and statistics overlay as they come.

#include <ExampleApplication.h>

#include <Ogre.h>

#include <iostream>

namespace
{

class RowOfCubes : public Ogre::ExampleApplication
{
protected:
    void buildScene() override
    {
        using namespace Ogre;
        window->getViewport(0)->setBackgroundColour(ColourValue(0.241f, 0.241f, 0.241f));

        MaterialPtr material = MaterialManager::getSingleton().create("RowOfCubes/Orange", RGN_DEFAULT);
        Pass* pass = material->getTechnique(0)->getPass(0);
        pass->setLightingEnabled(false);
        pass->setDiffuse(ColourValue(1.0f, 0.55f, 0.1f));

        // A cube of side 60 round the origin: 8 corners, 12 triangles.
        ManualObject* cube = sceneManager->createManualObject();
        cube->begin("RowOfCubes/Orange", RenderOperation::OT_TRIANGLE_LIST);
        for (int corner = 0; corner < 8; ++corner)
        {
            cube->position((corner & 1 ? 30.0f : -30.0f), (corner & 2 ? 30.0f : -30.0f),
                           (corner & 4 ? 30.0f : -30.0f));
            cube->colour(ColourValue(1.0f, 0.55f, 0.1f));
        }
        const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& face : faces)
            cube->quad(face[0], face[1], face[2], face[3]);
        cube->end();
        cube->convertToMesh("RowOfCubes/Cube");
        sceneManager->destroyManualObject(cube);

        for (int i = 0; i < 5; ++i)
        {
            SceneNode* node = sceneManager->getRootSceneNode()->createChildSceneNode(Vector3(-200.0f + 100.0f * i, 0, 0));
            node->attachObject(sceneManager->createEntity("RowOfCubes/Cube"));
        }
    }
};

}

int main()
{
    try
    {
        RowOfCubes app;
        app.run();
    }
    catch (const Ogre::Exception& e)
    {
        std::cerr << e.getFullDescription() << std::endl;
        return 1;
    }
    return 0;
}
