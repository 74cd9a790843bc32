#pragma once

// The program's text is UTF-8 (the command line, std::filesystem's paths and
// our messages); the system's wide-character calls take UTF-16.

#include <string>

namespace vantrel::platform
{

/// `text` as UTF-16. Text that is not valid UTF-8 (a file name the engine had
/// from an ANSI call, say) is read in the system's ANSI code page instead.
std::wstring wideText(const std::string& text);

/// UTF-16 back to UTF-8.
std::string utf8Text(const std::wstring& text);

}
