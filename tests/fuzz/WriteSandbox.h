#pragma once

// Confines the process's file-system writes to a few directory trees with the
// kernel's Landlock sandbox. Reading and executing stay allowed everywhere;
// creating, writing, truncating, renaming and removing anything outside the
// given trees fails with EACCES from then on, for this process and its children.

#include <filesystem>
#include <string>
#include <vector>

namespace fuzzing
{

/// True when the sandbox is in force; otherwise false with the reason in `why`
/// (an older kernel, or Landlock switched off).
bool confineWritesTo(const std::vector<std::filesystem::path>& trees, std::string& why);

}
