#pragma once

#include <string>
#include <vector>

namespace vantrel::platform
{

/// The folders where this build's rendering library keeps the media it comes
/// with (its run-time shader library among them), as its CMake package names
/// them; none when the package names none.
std::vector<std::string> engineMediaFolders();

}
