#pragma once

// The framework's own media (framework/media in the source tree, share/vantrel/media
// when installed): its overlays, their panels and their font. The framework
// renders on without any of them, but a missing one takes a part of it away
// (the statistics panel, the key help, the graph), so it is named once when
// the resources have been loaded.

#include <OgreString.h>

#include <filesystem>
#include <vector>

namespace vantrel
{

/// One file of the framework's media and what is lost without it.
struct FrameworkMedium
{
    const char* file;
    const char* gives;
};

/// Every file of the framework's media.
const std::vector<FrameworkMedium>& frameworkMedia();

/// Those of the framework's media that no resource location holds.
std::vector<FrameworkMedium> missingFrameworkMedia();

/// The resource locations of every group, in the order they were added,
/// separated by commas; a file-system location that is no folder (relative
/// ones taken from `folder`) followed by " (no such folder)". Empty when
/// there are none, or no resource group manager.
Ogre::String resourceLocationsSearched(const std::filesystem::path& folder);

/// Says on standard error and in the engine's log which of the framework's
/// media are missing and which resource locations were searched, in one
/// line; says nothing when none is missing. Returns that line.
Ogre::String reportMissingFrameworkMedia(const std::filesystem::path& folder);

}
