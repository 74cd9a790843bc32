// The one key table: the keyboard handler reads exactly the keys in it, G and
// H toggle the frame-time graph and the key help once per press beside the
// toggles of the statistics, filtering, polygon mode and camera details, and
// the README's controls table lists the same rows.

#include "ListenerProbe.h"

#include <gtest/gtest.h>

#include <bitset>
#include <fstream>
#include <string>
#include <vector>

using namespace Ogre;
using testing_support::ListenerFixture;

namespace
{

class KeyTableTest : public ListenerFixture
{
protected:
    void keys(std::initializer_list<OIS::KeyCode> held)
    {
        keyboard->hold(held);
        listener->handleKeyboard(FrameEvent());
    }
};

TEST_F(KeyTableTest, HandlerReadsExactlyTheKeysOfTheTable)
{
    makeListener();
    std::bitset<256> inTable;
    for (size_t i = 0; i < keyBindingCount(); ++i)
        for (OIS::KeyCode key : keyBindings()[i].keys)
            if (key != OIS::KC_UNASSIGNED)
                inTable.set(key);

    // Every branch of the handler: nothing held, then each key of the
    // keyboard alone with the toggles ready.
    keyboard->forgetKeysRead();
    keys({});
    for (int code = 1; code < 256; ++code)
    {
        listener->toggleDelay = 0;
        keys({static_cast<OIS::KeyCode>(code)});
        keys({});
    }
    const std::bitset<256> read = keyboard->keysRead();
    for (int code = 0; code < 256; ++code)
    {
        EXPECT_FALSE(read.test(code) && !inTable.test(code)) << "the handler reads key " << code << ", not in the table";
        EXPECT_FALSE(inTable.test(code) && !read.test(code)) << "the table lists key " << code << ", never read";
    }
    EXPECT_TRUE(read.any());
}

TEST_F(KeyTableTest, GraphAndHelpToggleOncePerPressBesideTheOtherToggles)
{
    makeListener();
    FrameTimeGraph& graph = listener->frameTimeGraph();
    KeyHelp& help = listener->keyHelpPanel();
    ASSERT_FALSE(graph.isVisible());
    ASSERT_FALSE(help.isVisible());

    // Held over several frames: one toggle, seen after every one of them (an
    // odd number of toggles would end visible too).
    for (int frame = 1; frame <= 3; ++frame)
    {
        keys({OIS::KC_G});
        EXPECT_TRUE(graph.isVisible()) << "frame " << frame << " with G held";
    }
    keys({});
    keys({OIS::KC_G});
    EXPECT_FALSE(graph.isVisible());

    // With F in the same frame: both happen, and F keeps its delay.
    keys({});
    listener->toggleDelay = 0;
    const bool statsBefore = listener->statsVisible;
    keys({OIS::KC_F, OIS::KC_H});
    EXPECT_TRUE(help.isVisible());
    EXPECT_NE(statsBefore, listener->statsVisible);
    EXPECT_EQ(1, listener->toggleDelay);
    // The delay does not hold back G or H.
    keys({OIS::KC_H, OIS::KC_G});
    EXPECT_TRUE(help.isVisible()) << "H still held: no second toggle";
    EXPECT_TRUE(graph.isVisible());

    // Escape ends the call before G is read.
    keys({});
    keys({OIS::KC_ESCAPE, OIS::KC_G});
    EXPECT_TRUE(graph.isVisible());
}

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

TEST(KeyTable, ReadmeControlsTableHasTheTablesRows)
{
    std::ifstream readme(SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << "cannot read README.md";
    std::vector<std::pair<std::string, std::string>> rows;
    std::string line;
    bool inTable = false;
    while (std::getline(readme, line))
    {
        if (line == "| Input | Does |")
        {
            inTable = true;
            std::getline(readme, line); // |---|---|
            continue;
        }
        if (!inTable)
            continue;
        if (line.empty() || line[0] != '|')
            break;
        const size_t middle = line.find('|', 1);
        ASSERT_NE(std::string::npos, middle) << line;
        rows.emplace_back(trim(line.substr(1, middle - 1)), trim(line.substr(middle + 1, line.size() - middle - 2)));
    }
    ASSERT_EQ(keyBindingCount(), rows.size()) << "rows of the README's controls table";
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(keyBindings()[i].input, rows[i].first) << "row " << i + 1;
        EXPECT_EQ(keyBindings()[i].action, rows[i].second) << "row " << i + 1;
    }
}

}
