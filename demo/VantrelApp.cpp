#include "VantrelApp.h"

#include "Deprecated.h"
#include "VantrelLister.h"

#include <Ogre.h>

using namespace Ogre;

namespace
{
// The engine's mesh reader does not notice a file that ends early: it reads on
// past the end into values it never got, which gives an empty mesh or stops
// the program on an assertion (a bounding box whose minimum exceeds its
// maximum). A mesh file is a header and then chunks, each starting with a
// 16-bit id and a 32-bit length that counts its own six bytes and everything
// nested in it; the file is whole when at least one chunk follows the header
// and the chunks cover it exactly. What is not a mesh at all is left to the
// engine, which reports that itself.
void requireWholeMeshFile(const String& meshName)
{
    ResourceGroupManager& groups = ResourceGroupManager::getSingleton();
    if (!groups.resourceExistsInAnyGroup(meshName))
        return; // creating the entity reports the missing mesh
    DataStreamPtr stream = groups.openResource(meshName, groups.findGroupContainingResource(meshName));

    const uint16 headerId = 0x1000;
    unsigned char bytes[6];
    if (stream->read(bytes, 2) != 2)
        return;
    const bool littleEndian = (bytes[0] | bytes[1] << 8) == headerId;
    if (!littleEndian && (bytes[0] << 8 | bytes[1]) != headerId)
        return;
    stream->getLine(); // the format version, up to its line end

    size_t chunks = 0;
    while (!stream->eof())
    {
        const size_t start = stream->tell();
        const size_t left = stream->size() - start;
        const size_t got = stream->read(bytes, 6);
        if (got == 0)
            break;
        uint32 length = 0;
        if (got == 6)
            for (int i = 0; i < 4; ++i)
                length |= uint32(bytes[littleEndian ? 2 + i : 5 - i]) << (8 * i);
        if (length < 6 || length > left)
            OGRE_EXCEPT(Exception::ERR_INVALIDPARAMS,
                        meshName + " is cut short or damaged: the chunk at byte " + StringConverter::toString(start) +
                            (got < 6 ? String(" has no whole header")
                                     : " claims " + StringConverter::toString(length) + " bytes") +
                            ", and the file has " + StringConverter::toString(left) + " from there",
                        "VantrelApp::buildScene");
        stream->skip(long(length - 6));
        ++chunks;
    }
    if (chunks == 0)
        OGRE_EXCEPT(Exception::ERR_INVALIDPARAMS,
                    meshName + " is cut short: it ends after " + StringConverter::toString(stream->size()) +
                        " bytes, before anything follows its header",
                    "VantrelApp::buildScene");
}
}

VantrelApp::VantrelApp() = default;

VantrelApp::~VantrelApp()
{
    // Only the array's storage is ours; the entities belong to the scene manager.
    std::vector<Entity*>().swap(cubeEntities);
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

    requireWholeMeshFile("Cube_d.mesh");
    cubeEntities.reserve(fieldSize * fieldSize);
    SceneNode* rootNode = sceneManager->getRootSceneNode();
    for (int i = 0; i < fieldSize; ++i)
    {
        for (int j = 0; j < fieldSize; ++j)
        {
            Entity* cube = sceneManager->createEntity("Cube_d.mesh");
            SceneNode* node = rootNode->createChildSceneNode(Vector3::ZERO, Quaternion::IDENTITY);
            node->attachObject(cube);
            node->setPosition(i * cubeSpacing, 0, j * cubeSpacing);
            node->scale(cubeScale, cubeScale, cubeScale);
            cubeEntities.push_back(cube);
        }
    }
}

void VantrelApp::makeFrameListener()
{
    frameListener = new VantrelLister(window, camera, &cubeEntities);
    root->addFrameListener(frameListener);
}
