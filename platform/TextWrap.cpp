/*
 * Wraps text to a pixel width by summing the widths of its bytes. wrapText() splits the text at
 * newlines, expands tabs and drops carriage returns, then hands each piece to one LineBreaker.
 * That adds word after word to a pending line and pushes the line to the shared output when the
 * next word does not fit.
 */
#include "TextWrap.h"

namespace vantrel::platform
{

int textWidth(std::string_view text, const CharWidths& widths)
{
    int sum = 0;
    // The cast keeps bytes above 127 from becoming negative indices where char is signed.
    for (char c : text)
        sum += widths[static_cast<unsigned char>(c)];
    return sum;
}

namespace
{
class LineBreaker
{
public:
    LineBreaker(int width, const CharWidths& charWidths, std::vector<std::string>& output)
        : maxWidth(width), widths(charWidths), lines(output)
    {
    }

    void paragraph(const std::string& text)
    {
        size_t pos = 0;
        while (pos < text.size())
        {
            const size_t wordStart = text.find_first_not_of(' ', pos);
            if (wordStart == std::string::npos)
                break; // spaces at the end of a line show nothing
            size_t wordEnd = text.find(' ', wordStart);
            if (wordEnd == std::string::npos)
                wordEnd = text.size();
            // Spaces before the first word indent the line; between words they
            // stay unless the line is broken there (word() drops them then).
            word(text, pos, wordStart, wordEnd);
            pos = wordEnd;
        }
        // Runs for an empty paragraph too, which is how blank lines reach the output.
        finishLine();
    }

private:
    int width(const std::string& text, size_t from, size_t to) const
    {
        return textWidth(std::string_view(text).substr(from, to - from), widths);
    }

    // Adds text[from, to): the word, with the spaces before it from `from` on.
    void word(const std::string& text, size_t from, size_t wordStart, size_t to)
    {
        const int needed = width(text, from, to);
        if (lineWidth + needed <= maxWidth)
        {
            append(text, from, to);
            return;
        }
        // With maxWidth 10 and one pixel per character, "hello world" has "hello" pending here: 5
        // + 6 exceeds 10, so that line is finished and "world" starts the next one without its
        // space.
        if (!line.empty())
        {
            finishLine();
            from = wordStart;
            if (width(text, from, to) <= maxWidth)
            {
                append(text, from, to);
                return;
            }
        }
        // Too wide for a line of its own: as many characters as fit on each line.
        for (size_t i = from; i < to; ++i)
        {
            const int w = widths[static_cast<unsigned char>(text[i])];
            // Without the test for an empty line, a character wider than maxWidth would push a
            // blank line before itself.
            if (!line.empty() && lineWidth + w > maxWidth)
                finishLine();
            line += text[i];
            lineWidth += w;
        }
    }

    void append(const std::string& text, size_t from, size_t to)
    {
        line.append(text, from, to - from);
        lineWidth += width(text, from, to);
    }

    void finishLine()
    {
        lines.push_back(line);
        line.clear();
        lineWidth = 0;
    }

    const int maxWidth;
    const CharWidths& widths;
    std::vector<std::string>& lines;
    std::string line;
    int lineWidth = 0;
};
}

std::vector<std::string> wrapText(const std::string& text, int maxWidth, const CharWidths& widths)
{
    std::vector<std::string> lines;
    LineBreaker breaker(maxWidth, widths, lines);
    std::string paragraph;
    // The <= gives empty text, or text ending in a newline, one last empty paragraph; pos then
    // becomes size + 1 and the loop ends.
    for (size_t pos = 0; pos <= text.size();)
    {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        paragraph.clear();
        for (size_t i = pos; i < end; ++i)
        {
            if (text[i] == '\t')
                paragraph.append(4, ' ');
            else if (text[i] != '\r')
                paragraph += text[i];
        }
        breaker.paragraph(paragraph);
        pos = end + 1;
    }
    // One line is kept, so empty text gives a single empty line.
    while (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    return lines;
}

}
