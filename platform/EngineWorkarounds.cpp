/*
 * Embeds a one-byte entry and removes it again inside a static's initializer, so later calls skip
 * both steps.
 */
#include "EngineWorkarounds.h"

#include <OgreZip.h>

namespace platform
{

void prepareEmbeddedArchives()
{
    static const bool prepared = [] {
        static const Ogre::uint8 nothing[1] = {0};
        Ogre::EmbeddedZipArchiveFactory::addEmbbeddedFile("", nothing, sizeof nothing, nullptr);
        Ogre::EmbeddedZipArchiveFactory::removeEmbbeddedFile("");
        return true;
    }();
    (void)prepared;
}

}
