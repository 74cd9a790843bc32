#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform
{

/// Width in pixels of each byte value in a font whose text is as wide as the
/// sum of its characters (the X core fonts).
using CharWidths = std::array<int, 256>;

/// Width in pixels of the text, the sum of the widths of its characters.
int textWidth(std::string_view text, const CharWidths& widths);

/// Breaks text into lines no wider than maxWidth pixels. Line breaks in the
/// text are kept, empty lines at its end left out. A line that is too wide is
/// broken at the spaces between words, and a word that alone is too wide (a
/// long path, say) anywhere inside it. The spaces where a line was broken are
/// dropped, other spaces (an indented line) are kept; tabs count as four
/// spaces. Every line holds at least one character, so a width below that of
/// one character still comes to an end.
std::vector<std::string> wrapText(const std::string& text, int maxWidth, const CharWidths& widths);

}
