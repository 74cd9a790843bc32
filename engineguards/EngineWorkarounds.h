#pragma once

#include <OgreString.h>

namespace vantrel::engineguards
{

/// The engine reads its list of embedded zip files without checking that the
/// list was ever made; it is made only when a first file is embedded. So an
/// "EmbeddedZip" location in resources.cfg, in a program that embeds nothing,
/// crashes instead of failing with the engine's exception. This makes the list
/// exist (empty), once per process, so such a location is reported like any
/// other archive that cannot be opened. An engine built without zip archives
/// (OGRE_NO_ZIP_ARCHIVE) has no such location type, and nothing is done.
void prepareEmbeddedArchives();

/// The engine's mesh reader does not notice a file that ends early: it reads
/// on past the end into values it never got, which gives an empty mesh or
/// stops the program on an assertion (a bounding box whose minimum exceeds its
/// maximum). This raises the engine's exception for such a file, found through
/// the resource locations; a missing file, and one that is not a mesh at all,
/// are left to the engine, which reports those itself.
///
/// A mesh file is a header and then chunks, each starting with a 16-bit id and
/// a 32-bit length that counts its own six bytes and everything nested in it;
/// the file is whole when at least one chunk follows the header and the chunks
/// cover it exactly.
void requireWholeMeshFile(const Ogre::String& meshName);

}
