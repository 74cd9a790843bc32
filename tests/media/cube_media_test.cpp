// The committed cube media as the rendering library reads them, without a
// window: the mesh must be a closed unit cube whose triangles face outwards
// (the render system culls the others), and the material it names must be
// defined in media/ with a texture that is there and decodes with all its
// mipmap levels.

#include <OgreBitwise.h>
#include <OgreDefaultHardwareBufferManager.h>
#include <OgreHardwareBufferManager.h>
#include <OgreImage.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgrePass.h>
#include <OgrePixelFormat.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreSubMesh.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Vertex {
    Ogre::Vector3 position;
    Ogre::Vector3 normal;
    Ogre::Vector2 uv;
};

class CubeMedia : public ::testing::Test {
protected:
    void SetUp() override
    {
        logManager = std::make_unique<Ogre::LogManager>();
        logManager->createLog("cube_media_test.log", true, false, true);
        buffers = std::make_unique<Ogre::DefaultHardwareBufferManager>();
        root = std::make_unique<Ogre::Root>("", "", "");
        root->loadPlugin(OGRE_PLUGIN_DIR "/Codec_STBI");
        // Material scripts name textures, which needs a texture manager; the
        // offline one stands in for a render system's.
        textures = std::make_unique<Ogre::DefaultTextureManager>();
        Ogre::MaterialManager::getSingleton().initialise();
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(MEDIA_DIR, "FileSystem", group);
        groups.initialiseResourceGroup(group);
    }

    void TearDown() override
    {
        textures.reset();
        root.reset();
        buffers.reset();
        logManager.reset();
    }

    static std::vector<Vertex> readVertices(const Ogre::VertexData& data)
    {
        const Ogre::VertexDeclaration& decl = *data.vertexDeclaration;
        const Ogre::VertexElement* pos = decl.findElementBySemantic(Ogre::VES_POSITION);
        const Ogre::VertexElement* nrm = decl.findElementBySemantic(Ogre::VES_NORMAL);
        const Ogre::VertexElement* tex = decl.findElementBySemantic(Ogre::VES_TEXTURE_COORDINATES);
        if (!pos || !nrm || !tex)
            return {};
        EXPECT_EQ(pos->getType(), Ogre::VET_FLOAT3);
        EXPECT_EQ(nrm->getType(), Ogre::VET_FLOAT3);
        EXPECT_EQ(tex->getType(), Ogre::VET_FLOAT2);

        std::vector<Vertex> vertices(data.vertexCount);
        auto readElement = [&](const Ogre::VertexElement* element, float* out, int count, auto store) {
            const Ogre::HardwareVertexBufferSharedPtr& buffer =
                data.vertexBufferBinding->getBuffer(element->getSource());
            Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
            auto* base = static_cast<unsigned char*>(lock.pData) + data.vertexStart * buffer->getVertexSize();
            for (size_t i = 0; i < data.vertexCount; ++i) {
                float* value = nullptr;
                element->baseVertexPointerToElement(base + i * buffer->getVertexSize(), &value);
                for (int k = 0; k < count; ++k)
                    out[k] = value[k];
                store(vertices[i], out);
            }
        };
        float scratch[3];
        readElement(pos, scratch, 3, [](Vertex& v, const float* f) { v.position = {f[0], f[1], f[2]}; });
        readElement(nrm, scratch, 3, [](Vertex& v, const float* f) { v.normal = {f[0], f[1], f[2]}; });
        readElement(tex, scratch, 2, [](Vertex& v, const float* f) { v.uv = {f[0], f[1]}; });
        return vertices;
    }

    static std::vector<Ogre::uint32> readIndices(const Ogre::IndexData& data)
    {
        std::vector<Ogre::uint32> indices(data.indexCount);
        Ogre::HardwareBufferLockGuard lock(data.indexBuffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
        const bool wide = data.indexBuffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
        for (size_t i = 0; i < data.indexCount; ++i)
            indices[i] = wide ? static_cast<const Ogre::uint32*>(lock.pData)[data.indexStart + i]
                              : static_cast<const Ogre::uint16*>(lock.pData)[data.indexStart + i];
        return indices;
    }

    const Ogre::String group = "CubeMediaTest";
    std::unique_ptr<Ogre::LogManager> logManager;
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> buffers;
    std::unique_ptr<Ogre::Root> root;
    std::unique_ptr<Ogre::DefaultTextureManager> textures;
};

Ogre::ColourValue meanColour(const Ogre::PixelBox& box)
{
    Ogre::ColourValue sum(0, 0, 0, 0);
    for (Ogre::uint32 y = 0; y < box.getHeight(); ++y)
        for (Ogre::uint32 x = 0; x < box.getWidth(); ++x)
            sum += box.getColourAt(x, y, 0);
    return sum / float(box.getWidth() * box.getHeight());
}

bool isAxis(const Ogre::Vector3& v)
{
    int ones = 0, zeros = 0;
    for (int k = 0; k < 3; ++k) {
        if (std::abs(std::abs(v[k]) - 1.0f) < 1e-6f)
            ++ones;
        else if (std::abs(v[k]) < 1e-6f)
            ++zeros;
    }
    return ones == 1 && zeros == 2;
}

TEST_F(CubeMedia, MeshIsAUnitCubeWithFlatOutwardFacingFaces)
{
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().load("Cube_d.mesh", group);
    ASSERT_EQ(mesh->getNumSubMeshes(), 1u);
    const Ogre::SubMesh* sub = mesh->getSubMesh(0);
    EXPECT_EQ(sub->getMaterialName(), "Cube_d");
    EXPECT_EQ(sub->operationType, Ogre::RenderOperation::OT_TRIANGLE_LIST);

    // The stored bounds are the cube's; loading pads them by the manager's
    // factor times the box size (1).
    const float padded = 0.5f + Ogre::MeshManager::getSingleton().getBoundsPaddingFactor();
    const Ogre::AxisAlignedBox& bounds = mesh->getBounds();
    EXPECT_TRUE(bounds.getMinimum().positionEquals(Ogre::Vector3(-padded), 1e-6f)) << bounds;
    EXPECT_TRUE(bounds.getMaximum().positionEquals(Ogre::Vector3(padded), 1e-6f)) << bounds;

    const Ogre::VertexData* vertexData = sub->useSharedVertices ? mesh->sharedVertexData : sub->vertexData;
    ASSERT_NE(vertexData, nullptr);
    const std::vector<Vertex> vertices = readVertices(*vertexData);
    ASSERT_EQ(vertices.size(), 24u);
    const std::vector<Ogre::uint32> indices = readIndices(*sub->indexData);
    ASSERT_EQ(indices.size(), 36u);

    // Each vertex lies on the face its normal names, at a corner of the cube,
    // and each face has its four corners with the four corners of the texture.
    std::map<std::array<int, 3>, std::set<std::pair<float, float>>> cornersByFace;
    for (const Vertex& v : vertices) {
        ASSERT_TRUE(isAxis(v.normal)) << v.normal;
        EXPECT_FLOAT_EQ(v.position.dotProduct(v.normal), 0.5f) << v.position << " " << v.normal;
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(std::abs(v.position[k]), 0.5f) << v.position;
        cornersByFace[{int(v.normal.x), int(v.normal.y), int(v.normal.z)}].insert({v.uv.x, v.uv.y});
    }
    EXPECT_EQ(cornersByFace.size(), 6u);
    const std::set<std::pair<float, float>> textureCorners = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto& [face, corners] : cornersByFace)
        EXPECT_EQ(corners, textureCorners) << "face " << face[0] << "," << face[1] << "," << face[2];

    // Counter-clockwise seen from outside: the triangle's own normal is the
    // vertices' normal. Together the triangles cover every face with area 1.
    std::map<std::array<int, 3>, float> areaByFace;
    for (size_t t = 0; t < indices.size(); t += 3) {
        ASSERT_LT(indices[t + 2], vertices.size());
        const Vertex& a = vertices[indices[t]];
        const Vertex& b = vertices[indices[t + 1]];
        const Vertex& c = vertices[indices[t + 2]];
        const Ogre::Vector3 cross = (b.position - a.position).crossProduct(c.position - a.position);
        EXPECT_TRUE(a.normal == b.normal && b.normal == c.normal) << "triangle " << t / 3 << " spans faces";
        EXPECT_TRUE(cross.normalisedCopy().positionEquals(a.normal, 1e-5f))
            << "triangle " << t / 3 << " faces " << cross.normalisedCopy() << ", its normal is " << a.normal;
        areaByFace[{int(a.normal.x), int(a.normal.y), int(a.normal.z)}] += 0.5f * cross.length();
    }
    ASSERT_EQ(areaByFace.size(), 6u);
    for (const auto& [face, area] : areaByFace)
        EXPECT_FLOAT_EQ(area, 1.0f) << "face " << face[0] << "," << face[1] << "," << face[2];
}

TEST_F(CubeMedia, MaterialOfTheMeshIsALitSinglePassWithATextureInMedia)
{
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName("Cube_d", group);
    ASSERT_TRUE(material) << "no material Cube_d in " << MEDIA_DIR;
    EXPECT_EQ(material->getOrigin(), "Cube_d.material");
    ASSERT_EQ(material->getNumTechniques(), 1u);
    ASSERT_EQ(material->getTechnique(0)->getNumPasses(), 1u);
    const Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    EXPECT_TRUE(pass->getLightingEnabled());
    EXPECT_FALSE(pass->hasVertexProgram() || pass->hasFragmentProgram());
    ASSERT_EQ(pass->getNumTextureUnitStates(), 1u);

    const Ogre::String textureName = pass->getTextureUnitState(0)->getTextureName();
    ASSERT_TRUE(Ogre::ResourceGroupManager::getSingleton().resourceExists(group, textureName))
        << textureName << " is not in " << MEDIA_DIR;
    Ogre::Image image;
    image.load(textureName, group);
    const Ogre::uint32 size = image.getWidth();
    ASSERT_GE(size, 64u);
    ASSERT_TRUE(Ogre::Bitwise::isPO2(size) && image.getHeight() == size) << size << "x" << image.getHeight();
    EXPECT_FALSE(Ogre::PixelUtil::isCompressed(image.getFormat())) << Ogre::PixelUtil::getFormatName(image.getFormat());

    // The file carries the whole mipmap chain down to 1x1, so the engine has
    // none to build when it loads. Each level is the picture made smaller: of
    // the right size, and with the colour of the full image on average (a
    // level left empty, out of order or with its channels swapped is not).
    const Ogre::uint32 levels = Ogre::Bitwise::mostSignificantBitSet(size);
    ASSERT_EQ(image.getNumMipmaps(), levels) << textureName << " does not have every mipmap level";
    const Ogre::ColourValue full = meanColour(image.getPixelBox(0, 0));
    for (Ogre::uint32 level = 1; level <= levels; ++level) {
        const Ogre::PixelBox box = image.getPixelBox(0, level);
        ASSERT_EQ(box.getWidth(), size >> level) << "level " << level;
        ASSERT_EQ(box.getHeight(), size >> level) << "level " << level;
        const Ogre::ColourValue mean = meanColour(box);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mean[c], full[c], 3 / 255.0f) << "level " << level << " channel " << c;
    }
}

}  // namespace
