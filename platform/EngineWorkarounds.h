#pragma once

namespace platform
{

/// The engine reads its list of embedded zip files without checking that the
/// list was ever made; it is made only when a first file is embedded. So an
/// "EmbeddedZip" location in resources.cfg, in a program that embeds nothing,
/// crashes instead of failing with the engine's exception. This makes the list
/// exist (empty), once per process, so such a location is reported like any
/// other archive that cannot be opened.
void prepareEmbeddedArchives();

}
