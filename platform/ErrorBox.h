#pragma once

#include <string>

namespace vantrel::platform
{

/// Shows a modal error message with one OK button and waits until the user
/// dismisses it. The text also goes to standard error, first, which is all
/// that is left when no box can be shown (no display); standard error then
/// says so below it. A stop signal (SIGINT, SIGTERM; see StopSignals.h) that
/// arrives while the box is up, or came before it, takes the box away and ends
/// the program as that signal ends a program that does not catch it.
void showErrorBox(const std::string& caption, const std::string& text);

}
