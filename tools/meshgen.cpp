// Writes the demo's cube mesh, "Cube_d.mesh", and its texture with every mipmap
// level, "Cube_d.dds", into the first folder named on the command line, and
// the framework's statistics panel backing, "StatsPanel.png", into the second. It runs without a window or render
// system: a bare root, the software buffer manager and a manual object that is
// converted into a mesh and serialised; the texture is drawn pixel by pixel, its
// smaller levels are averaged from it and it is written as a DDS file here; the
// panel is encoded by the rendering library's PNG codec plug-in. The output
// depends only on this code (and that codec), so running it again gives the
// same bytes.
//
//   meshgen <demo media folder> <framework media folder>

#include "CubeFaces.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreImage.h>
#include <OgreLogManager.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreMeshSerializer.h>
#include <OgreRoot.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const kMaterialName = "Cube_d";

// Unit cube centred on the origin: 4 vertices per face (so every face keeps
// its own normal and texture corners), two triangles per face.
void defineCube(Ogre::ManualObject& cube)
{
    using namespace vantrel::cubefaces;
    cube.begin(kMaterialName, Ogre::RenderOperation::OT_TRIANGLE_LIST);
    Ogre::uint32 base = 0;
    for (const Face& face : faces) {
        const Ogre::Vector3 normal(face.normal[0], face.normal[1], face.normal[2]);
        const Ogre::Vector3 right(face.right[0], face.right[1], face.right[2]);
        const Ogre::Vector3 up(face.up[0], face.up[1], face.up[2]);
        for (const auto& corner : corners) {
            const float c[2] = {corner[0] * 0.5f, corner[1] * 0.5f};
            cube.position(normal * 0.5f + right * c[0] + up * c[1]);
            cube.normal(normal);
            // Texture v runs downwards: the face's top edge is v = 0.
            cube.textureCoord(c[0] + 0.5f, 0.5f - c[1]);
        }
        const int* t = triangleCorners;
        cube.triangle(base + t[0], base + t[1], base + t[2]);
        cube.triangle(base + t[3], base + t[4], base + t[5]);
        base += 4;
    }
    cube.end();
}

void writeMesh(const std::string& folder)
{
    // The manual object looks its material up when a section begins; a bare
    // placeholder of that name keeps the name on the submesh. Its content is
    // not written: the mesh only refers to the material by name.
    Ogre::MaterialManager::getSingleton().create(
        kMaterialName, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);

    auto cube = std::make_unique<Ogre::ManualObject>("Cube_d");
    defineCube(*cube);
    Ogre::MeshPtr mesh = cube->convertToMesh("Cube_d.mesh");
    Ogre::MeshSerializer serializer;
    // Little endian whatever the host, so the file is the same everywhere.
    serializer.exportMesh(mesh.get(), folder + "/Cube_d.mesh", Ogre::Serializer::ENDIAN_LITTLE);
    cube.reset();
    Ogre::MeshManager::getSingleton().remove(mesh);
}

// The next level down of a square RGB level with an even side: each pixel the
// rounded mean of the 2x2 block it replaces. Integer arithmetic, so the result
// is the same on every machine.
std::vector<Ogre::uint8> halve(const std::vector<Ogre::uint8>& level, int size)
{
    const int half = size / 2;
    std::vector<Ogre::uint8> out(half * half * 3);
    for (int y = 0; y < half; ++y) {
        for (int x = 0; x < half; ++x) {
            const Ogre::uint8* top = &level[(2 * y * size + 2 * x) * 3];
            const Ogre::uint8* bottom = top + size * 3;
            for (int c = 0; c < 3; ++c) {
                const int sum = top[c] + top[3 + c] + bottom[c] + bottom[3 + c];
                out[(y * half + x) * 3 + c] = static_cast<Ogre::uint8>((sum + 2) / 4);
            }
        }
    }
    return out;
}

// An uncompressed 24-bit DDS file: the 128-byte header, then every level
// as rows of blue, green, red bytes. The engine's own DDS encoder writes the
// levels too, but leaves part of its header uninitialised, so its files differ
// from run to run; this header is written field by field, the rest zero.
void writeDds(const std::string& path, int size, Ogre::uint32 levels, const std::vector<Ogre::uint8>& rgb)
{
    enum : Ogre::uint32 {
        kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000, kMipmapCount = 0x20000,
        kRgb = 0x40,
        kComplex = 0x8, kTexture = 0x1000, kMipmap = 0x400000,
    };
    std::vector<Ogre::uint8> file(128, 0);
    auto put = [&file](size_t offset, Ogre::uint32 value) {
        for (int k = 0; k < 4; ++k)
            file[offset + k] = static_cast<Ogre::uint8>(value >> (8 * k));
    };
    file[0] = 'D', file[1] = 'D', file[2] = 'S', file[3] = ' ';
    put(4, 124);  // header size
    put(8, kCaps | kHeight | kWidth | kPitch | kPixelFormat | kMipmapCount);
    put(12, size);         // height
    put(16, size);         // width
    put(20, size * 3);     // bytes per row of the largest level
    put(28, levels);       // mipmap count, the full-size level included
    put(76, 32);           // pixel format: its size,
    put(80, kRgb);         // no alpha, no compression,
    put(88, 24);           // bits per pixel,
    put(92, 0x00ff0000);   // red, green and blue masks
    put(96, 0x0000ff00);
    put(100, 0x000000ff);
    put(108, kTexture | kMipmap | kComplex);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        file.push_back(rgb[i + 2]);
        file.push_back(rgb[i + 1]);
        file.push_back(rgb[i]);
    }

    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (out && std::fclose(out) != 0)
        throw std::runtime_error("cannot finish writing " + path);
    if (!written)
        throw std::runtime_error("cannot write " + path);
}

// The cube's texture: a light sand checker of 16-pixel cells, crossed by thin
// darker lines every 8 pixels, inside a dark brown frame. The single-pixel lines
// and the checker edges make the differences between bilinear, trilinear and
// anisotropic filtering visible on the far, slanted cubes.
//
// It is written as an uncompressed DDS file with its whole mipmap chain, down
// to 1x1: the engine then uploads the levels as they are instead of building
// them when the texture loads, which on a software GL driver costs a shader
// compilation and a noticeable part of the start-up.
void writeTexture(const std::string& folder)
{
    const int size = 128;
    const Ogre::uint8 cellA[3] = {238, 218, 176};
    const Ogre::uint8 cellB[3] = {216, 192, 146};
    const Ogre::uint8 line[3] = {170, 140, 96};
    const Ogre::uint8 frame[3] = {112, 76, 44};
    const Ogre::uint8 frameEdge[3] = {250, 240, 214};

    std::vector<Ogre::uint8> pixels(size * size * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int edge = std::min(std::min(x, y), std::min(size - 1 - x, size - 1 - y));
            const Ogre::uint8* colour;
            if (edge < 4) {
                colour = frame;
            } else if (edge == 4) {
                colour = frameEdge;
            } else if (x % 8 == 0 || y % 8 == 0) {
                colour = line;
            } else {
                colour = ((x / 16 + y / 16) % 2 == 0) ? cellA : cellB;
            }
            Ogre::uint8* out = &pixels[(y * size + x) * 3];
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
        }
    }

    // All levels one after another, largest first.
    std::vector<Ogre::uint8> chain = pixels;
    Ogre::uint32 levels = 1;
    for (int side = size; side > 1; side /= 2) {
        pixels = halve(pixels, side);
        chain.insert(chain.end(), pixels.begin(), pixels.end());
        ++levels;
    }
    writeDds(folder + "/Cube_d.dds", size, levels, chain);
}

// The statistics panel's backing: one dark blue-grey, about two-thirds opaque.
// Overlay panels are drawn unlit, so their colour has to come from a texture.
void writePanelTexture(const std::string& folder)
{
    const int size = 4;
    const Ogre::uint8 colour[4] = {14, 18, 26, 176};
    std::vector<Ogre::uint8> pixels(size * size * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = colour[i % 4];
    Ogre::Image image;
    image.loadDynamicImage(pixels.data(), size, size, 1, Ogre::PF_BYTE_RGBA);
    image.save(folder + "/StatsPanel.png");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <demo media folder> <framework media folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::string frameworkFolder = argv[2];

    // A quiet log: nothing on the console, no Ogre.log left behind.
    Ogre::LogManager logManager;
    logManager.createLog("meshgen.log", true, false, true);

    int status = 0;
    // The buffer manager outlives the root and everything made through it.
    auto buffers = std::make_unique<Ogre::DefaultHardwareBufferManager>();
    auto root = std::make_unique<Ogre::Root>("", "", "");
    try {
        Ogre::MaterialManager::getSingleton().initialise();
        // The PNG encoder lives in a plug-in; load it from the library's own
        // plug-in folder rather than through a plugins.cfg.
        root->loadPlugin(OGRE_PLUGIN_DIR "/Codec_STBI");
        writeMesh(folder);
        writeTexture(folder);
        writePanelTexture(frameworkFolder);
    } catch (const Ogre::Exception& e) {
        std::fprintf(stderr, "meshgen: %s\n", e.getFullDescription().c_str());
        status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "meshgen: %s\n", e.what());
        status = 1;
    }
    root.reset();
    buffers.reset();
    return status;
}
