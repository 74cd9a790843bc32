// The command table: its triggers (held, once per press, after the shared
// delay) over successive walks, with keys held at the walk and keys pressed
// and let go between walks, the key presses counted from the keyboard's
// events, the keyboard handler reads exactly the keys in it, G and H toggle
// the frame-time graph and the key help once per press beside the toggles of
// the statistics, filtering, polygon mode and camera details, a derived
// listener's own rows are walked and listed like the framework's, and the
// README's controls table lists the demo's rows.

#include "ListenerProbe.h"
#include "VantrelLister.h"

#include <OgreEntity.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayContainer.h>
#include <Overlay/OgreOverlayManager.h>

#include <gtest/gtest.h>

#include <bitset>
#include <fstream>
#include <string>
#include <vector>

using namespace Ogre;
using namespace vantrel;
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
    for (const CommandTable::Row& row : listener->commandTable().rows())
        for (OIS::KeyCode key : row.command.keys)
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

TEST(CommandTable, TriggersOverSuccessiveWalks)
{
    testing_support::FakeKeyboard keyboard(nullptr, true);
    KeyPresses presses;
    keyboard.setEventCallback(&presses);
    using namespace OIS;
    int held = 0, pressed = 0, shortToggle = 0, longToggle = 0, afterQuit = 0;
    CommandTable table;
    auto count = [](int& counter) {
        return [&counter] {
            ++counter;
            return true;
        };
    };
    table.add({"1", "held", {KC_1, KC_UNASSIGNED}, Trigger::Held, 0, count(held)});
    table.add({"2", "pressed", {KC_2, KC_UNASSIGNED}, Trigger::Press, 0, count(pressed)});
    table.add({"3", "short toggle", {KC_3, KC_UNASSIGNED}, Trigger::Delayed, 0.5f, count(shortToggle)});
    table.add({"4", "long toggle", {KC_4, KC_UNASSIGNED}, Trigger::Delayed, 1, count(longToggle)});
    table.add({"Q or Escape", "stop", {KC_Q, KC_ESCAPE}, Trigger::Held, 0, [] { return false; }});
    table.add({"5", "after the stop", {KC_5, KC_UNASSIGNED}, Trigger::Held, 0, count(afterQuit)});
    table.add({"mouse", "listed only", {KC_UNASSIGNED, KC_UNASSIGNED}, Trigger::Press, 0, nullptr});

    struct Walk
    {
        const char* name;
        std::initializer_list<KeyCode> keys; // held at the walk
        std::initializer_list<KeyCode> taps; // pressed and let go before it
        Real delayBefore;
        bool result;
        int held, pressed, shortToggle, longToggle, afterQuit; // totals afterwards
        Real delayAfter;
    };
    const Walk walks[] = {
        {"nothing", {}, {}, 0, true, 0, 0, 0, 0, 0, 0},
        {"1 held", {KC_1}, {}, 0, true, 1, 0, 0, 0, 0, 0},
        {"1 still held", {KC_1}, {}, 0, true, 2, 0, 0, 0, 0, 0},
        {"2 pressed", {KC_2}, {}, 0, true, 2, 1, 0, 0, 0, 0},
        {"2 still held", {KC_2}, {}, 0, true, 2, 1, 0, 0, 0, 0},
        {"2 released", {}, {}, 0, true, 2, 1, 0, 0, 0, 0},
        {"2 pressed again", {KC_2}, {}, 0, true, 2, 2, 0, 0, 0, 0},
        {"3 and 4 with the delay run out: only 3", {KC_3, KC_4}, {}, 0, true, 2, 2, 1, 0, 0, 0.5f},
        {"3 and 4 while the delay runs", {KC_3, KC_4}, {}, 0.25f, true, 2, 2, 1, 0, 0, 0.25f},
        {"4 just below zero", {KC_4}, {}, -0.01f, true, 2, 2, 1, 1, 0, 1},
        {"the second key of a row", {KC_ESCAPE, KC_5}, {}, 0, false, 2, 2, 1, 1, 0, 0},
        {"a stop ends the walk: the rows after it do not run", {KC_1, KC_Q, KC_5}, {}, 0, false, 3, 2, 1, 1, 0, 0},
        {"5 alone", {KC_5}, {}, 0, true, 3, 2, 1, 1, 1, 0},
        {"2 tapped between walks", {}, {KC_2}, 0, true, 3, 3, 1, 1, 1, 0},
        {"2 tapped three times", {}, {KC_2, KC_2, KC_2}, 0, true, 3, 6, 1, 1, 1, 0},
        // The press the keyboard reported is the one that finds the key down.
        {"2 reported and found down: one press", {KC_2}, {KC_2}, 0, true, 3, 7, 1, 1, 1, 0},
        {"2 held on", {KC_2}, {}, 0, true, 3, 7, 1, 1, 1, 0},
        {"3 tapped with the delay run out", {}, {KC_3}, 0, true, 3, 7, 2, 1, 1, 0.5f},
        {"3 tapped twice while the delay runs: dropped", {}, {KC_3, KC_3}, 0.25f, true, 3, 7, 2, 1, 1, 0.25f},
        {"a held row reads only the keys held at the walk", {}, {KC_1}, 0, true, 3, 7, 2, 1, 1, 0},
    };
    for (const Walk& walk : walks)
    {
        SCOPED_TRACE(walk.name);
        for (KeyCode key : walk.taps)
            keyboard.tap(key);
        presses.clear();
        keyboard.capture();
        keyboard.hold(walk.keys);
        Real delay = walk.delayBefore;
        EXPECT_EQ(walk.result, table.run(keyboard, presses, delay));
        EXPECT_EQ(walk.held, held);
        EXPECT_EQ(walk.pressed, pressed);
        EXPECT_EQ(walk.shortToggle, shortToggle);
        EXPECT_EQ(walk.longToggle, longToggle);
        EXPECT_EQ(walk.afterQuit, afterQuit);
        EXPECT_EQ(walk.delayAfter, delay);
    }
}

TEST(CommandTable, KeyPressesCountEveryPressButNotTheKeyRepeat)
{
    testing_support::FakeKeyboard keyboard(nullptr, true);
    KeyPresses presses;
    keyboard.setEventCallback(&presses);
    using OIS::KC_G;
    // Held down, the system repeats the press with no release between.
    keyboard.keyDown(KC_G);
    keyboard.keyDown(KC_G);
    keyboard.keyDown(KC_G);
    keyboard.capture();
    EXPECT_EQ(1u, presses.count(KC_G));
    EXPECT_EQ(0u, presses.count(OIS::KC_H));

    keyboard.keyUp(KC_G);
    keyboard.tap(KC_G);
    keyboard.capture();
    EXPECT_EQ(2u, presses.count(KC_G));

    presses.clear();
    EXPECT_EQ(0u, presses.count(KC_G));
    keyboard.keyDown(KC_G);
    keyboard.capture();
    EXPECT_EQ(1u, presses.count(KC_G)) << "the key was let go: this press counts";
}

/// A listener of some other program with a key of its own.
class ListenerWithAKey : public testing_support::ListenerProbe
{
public:
    ListenerWithAKey(RenderWindow* win, Camera* cam)
        : ListenerProbe(win, cam)
    {
        commands.add({"K", "count a press", {OIS::KC_K, OIS::KC_UNASSIGNED}, Trigger::Press, 0, [this] {
                          ++presses;
                          return true;
                      }});
    }
    int presses = 0;
};

TEST_F(KeyTableTest, DerivedListenersRowIsWalkedAndListedAfterTheFrameworksOwn)
{
    OverlayManager& overlays = OverlayManager::getSingleton();
    Overlay* help = overlays.create("KeyHelp");
    OverlayContainer* panel = static_cast<OverlayContainer*>(overlays.createOverlayElement("Panel", "KeyHelp/Panel"));
    help->add2D(panel);
    for (const char* column : {"KeyHelp/Inputs", "KeyHelp/Actions", "KeyHelp/MoreInputs", "KeyHelp/MoreActions"})
        panel->addChild(overlays.createOverlayElement("TextArea", column));
    ListenerWithAKey derived(app.window, app.camera);
    testing_support::FakeInputFactory devices;
    testing_support::FakeKeyboard& keys = *derived.useDoubles(devices).keyboard;
    const auto& rows = derived.commandTable().rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_STREQ("K", rows.back().command.input);

    for (int frame = 0; frame < 3; ++frame)
    {
        keys.hold({OIS::KC_K});
        EXPECT_TRUE(derived.handleKeyboard(FrameEvent()));
        keys.hold({});
        EXPECT_TRUE(derived.handleKeyboard(FrameEvent()));
    }
    EXPECT_EQ(3, derived.presses);

    // H lists it last, in the second block, with the framework's rows before it.
    keys.hold({OIS::KC_H});
    derived.handleKeyboard(FrameEvent());
    ASSERT_TRUE(derived.keyHelpPanel().isVisible());
    EXPECT_TRUE(help->isVisible());
    const std::string inputs = overlays.getOverlayElement("KeyHelp/MoreInputs")->getCaption().asUTF8();
    const std::string actions = overlays.getOverlayElement("KeyHelp/MoreActions")->getCaption().asUTF8();
    EXPECT_EQ("\nK\n", inputs.substr(inputs.size() - 3));
    EXPECT_EQ("\ncount a press\n", actions.substr(actions.size() - 15));
    const std::string firstInputs = overlays.getOverlayElement("KeyHelp/Inputs")->getCaption().asUTF8();
    EXPECT_EQ(0u, firstInputs.find("mouse\nright button + mouse\nA\n")) << firstInputs;
    derived.releaseInput();
}

TEST_F(KeyTableTest, ReadmeControlsTableHasTheDemosRows)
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
    // The demo's listener: the framework's rows and the demo's own.
    std::vector<Entity*> noCubes;
    VantrelLister demo(app.window, app.camera, &noCubes);
    const auto& table = demo.commandTable().rows();
    ASSERT_EQ(table.size(), rows.size()) << "rows of the README's controls table";
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(table[i].command.input, rows[i].first) << "row " << i + 1;
        EXPECT_EQ(table[i].command.help, rows[i].second) << "row " << i + 1;
    }
    demo.releaseInput();
}

}
