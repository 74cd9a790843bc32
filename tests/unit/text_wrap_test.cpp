// Wrapping the error box's text to the width that fits the screen: at word
// boundaries, long words (paths) anywhere, the text's own line breaks kept,
// nothing lost, no line too wide.

#include "TextWrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantrel::platform::CharWidths;
using vantrel::platform::textWidth;
using vantrel::platform::wrapText;

namespace
{

using Lines = std::vector<std::string>;

// One width for every character makes the limits easy to count: at 6 each, a line of 60 holds ten
// characters.
CharWidths fixedWidths(int width)
{
    CharWidths widths{};
    widths.fill(width);
    return widths;
}

// A proportional font: 'i' and ' ' narrow, 'm' wide, everything else 6.
CharWidths proportionalWidths()
{
    CharWidths widths = fixedWidths(6);
    widths['i'] = 2;
    widths[' '] = 3;
    widths['m'] = 10;
    return widths;
}

// Drops what wrapping may change: spaces lost at a break, line breaks, and tabs turned into
// spaces. What remains must be equal before and after.
std::string withoutSpaces(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\t')
            out += c;
    return out;
}

TEST(TextWrap, BreaksAtSpacesThenInsideWordsTooLongForALineAndKeepsTheTextsOwnLines)
{
    const CharWidths six = fixedWidths(6);
    struct Case
    {
        const char* name;
        std::string text;
        int maxWidth;
        Lines expected;
    };
    // With 48 there is room for eight characters: "at" stays alone because the path starts a new
    // line, and the path is then cut after every eighth character. A width of 3 is less than one
    // character, yet each line still takes one, so the wrapping ends. A final line break adds no
    // empty line, while empty text gives one.
    const Case cases[] = {
        {"fits", "short text", 60, {"short text"}},
        {"exactly fits", "0123456789", 60, {"0123456789"}},
        {"at spaces", "the quick brown fox jumps", 60, {"the quick", "brown fox", "jumps"}},
        {"runs of spaces where it breaks go", "one     two", 24, {"one", "two"}},
        {"spaces between words stay", "a  b", 60, {"a  b"}},
        {"indentation stays", "  indented", 60, {"  indented"}},
        {"path anywhere", "/usr/lib/x86_64-linux-gnu/OGRE", 60, {"/usr/lib/x", "86_64-linu", "x-gnu/OGRE"}},
        {"long word after a short one", "at /a/very/long/path here", 48,
         {"at", "/a/very/", "long/pat", "h here"}},
        {"own line breaks and empty lines", "first\n\nthird line\r\n", 60, {"first", "", "third line"}},
        {"tab counts four spaces", "a\tb", 60, {"a    b"}},
        {"narrower than a character", "abc", 3, {"a", "b", "c"}},
        {"empty", "", 60, {""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, wrapText(c.text, c.maxWidth, six));
    }
}

TEST(TextWrap, LongMessageInAProportionalFontLosesNothingAndNoLineIsTooWide)
{
    const CharWidths widths = proportionalWidths();
    // The 300 m's are 3000 wide and must be cut at each width tried. The 40 i's are 80 wide: they
    // fit on a line of 123 or 400, but not of 7 or 50.
    std::string text = "OGRE EXCEPTION(2:InvalidParametersException): Video Mode 'banana' is not a window size; "
                       "see /tmp/" + std::string(300, 'm') + "/ogre.cfg\nmimimi " + std::string(40, 'i') +
                       " done";
    for (int maxWidth : {7, 50, 123, 400})
    {
        SCOPED_TRACE(maxWidth);
        const Lines lines = wrapText(text, maxWidth, widths);
        std::string joined;
        for (const std::string& line : lines)
        {
            // The text has a single line break with words on both sides, so an empty line could
            // only come from the wrapping.
            EXPECT_FALSE(line.empty());
            // A line of one character may be wider: there is no smaller piece.
            if (line.size() > 1)
            {
                EXPECT_LE(textWidth(line, widths), maxWidth) << line;
            }
            joined += line;
        }
        EXPECT_EQ(withoutSpaces(text), withoutSpaces(joined));
    }
}

}
