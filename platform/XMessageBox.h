#pragma once

#include <string>

namespace vantrel::platform
{

/// A message box drawn with the X core protocol alone: the title, the text
/// wrapped to fit the screen, and an OK button. Its only font is "fixed",
/// which every X server has built in, and it needs no window manager. It
/// takes the keyboard focus when it appears; Return, Enter, Escape, a click on
/// OK or the window manager's close button dismiss it. A text taller than the
/// screen scrolls (arrow keys, Page Up and Down, Home, End, mouse wheel).
///
/// Blocks until the box is dismissed, or until a stop signal (see
/// StopSignals.h) has arrived, and returns true then. Returns false
/// at once, with the reason in `failure`, when it cannot be shown (no display).
bool showXMessageBox(const std::string& title, const std::string& text, std::string& failure);

}
