/*
 * Holds two independent guards around engine resource loading. One adds and removes a placeholder
 * embedded archive, once per process. The other walks a mesh file's top-level chunks by their
 * headers and throws when a claimed length cannot fit; what the chunks contain is not examined.
 */
#include "EngineWorkarounds.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>
#include <OgreStringConverter.h>
#include <OgreBuildSettings.h>
#if !OGRE_NO_ZIP_ARCHIVE
#include <OgreZip.h>
#endif

namespace vantrel::engineguards
{

void prepareEmbeddedArchives()
{
#if !OGRE_NO_ZIP_ARCHIVE
    // The static's initialiser runs on the first call only, so repeated calls cost nothing.
    static const bool prepared = [] {
        static const Ogre::uint8 nothing[1] = {0};
        Ogre::EmbeddedZipArchiveFactory::addEmbbeddedFile("", nothing, sizeof nothing, nullptr);
        Ogre::EmbeddedZipArchiveFactory::removeEmbbeddedFile("");
        return true;
    }();
    (void)prepared;
#endif
}

void requireWholeMeshFile(const Ogre::String& meshName)
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceExistsInAnyGroup(meshName))
        return; // creating the entity reports the missing mesh
    Ogre::DataStreamPtr stream = groups.openResource(meshName, groups.findGroupContainingResource(meshName));

    const Ogre::uint16 headerId = 0x1000;
    unsigned char bytes[6];
    if (stream->read(bytes, 2) != 2)
        return;
    // The header id doubles as byte order mark: 00 10 means little-endian, 10 00 big-endian; a
    // file with neither is left to the engine.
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
        Ogre::uint32 length = 0;
        // A partial header leaves the length 0, which the check below rejects.
        if (got == 6)
            for (int i = 0; i < 4; ++i)
                length |= Ogre::uint32(bytes[littleEndian ? 2 + i : 5 - i]) << (8 * i);
        // A length counts its own 6-byte header, so with 100 bytes left 6 to 100 pass. Checking
        // first also keeps the subtraction in the skip from wrapping.
        if (length < 6 || length > left)
            OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS,
                        meshName + " is cut short or damaged: the chunk at byte " + Ogre::StringConverter::toString(start) +
                            (got < 6 ? Ogre::String(" has no whole header")
                                     : " claims " + Ogre::StringConverter::toString(length) + " bytes") +
                            ", and the file has " + Ogre::StringConverter::toString(left) + " from there",
                        "requireWholeMeshFile");
        stream->skip(long(length - 6));
        ++chunks;
    }
    if (chunks == 0)
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS,
                    meshName + " is cut short: it ends after " + Ogre::StringConverter::toString(stream->size()) +
                        " bytes, before anything follows its header",
                    "requireWholeMeshFile");
}

}
