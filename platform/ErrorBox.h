#pragma once

#include <string>

namespace platform
{

/// Shows a modal error message with one OK button and waits until the user
/// dismisses it. The text also goes to standard error, which is all that is
/// left when no dialog can be shown (no display).
void showErrorBox(const std::string& caption, const std::string& text);

}
