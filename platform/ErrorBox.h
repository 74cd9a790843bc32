#pragma once

#include <string>

namespace vantrel::platform
{

/// Shows a modal error message with one OK button and waits until the user
/// dismisses it. The text also goes to standard error, first, which is all
/// that is left when no box can be shown (no display); standard error then
/// says so below it.
void showErrorBox(const std::string& caption, const std::string& text);

}
