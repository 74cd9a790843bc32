// The keyboard commands of the frame listener: movement and turning keys,
// quitting, and the toggles (statistics overlay, texture filtering, polygon
// mode, camera details, screenshots) with their delay, on a real root, GL
// window, camera and material manager with a keyboard double.

#include "ListenerProbe.h"
#include "LogRecorder.h"

#include <OgreCamera.h>
#include <OgreException.h>
#include <OgreLog.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgreStringConverter.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace Ogre;
using testing_support::ListenerFixture;
using testing_support::ListenerProbe;
using testing_support::LogRecorder;
namespace fs = std::filesystem;

namespace
{

// Checks what each key or set of keys does to a listener by noting its public state, running the
// keyboard handler and comparing the state afterwards. Most tests go through keys(), which calls
// the handler directly, so the toggle delay does not count down between calls; the tests about
// taps, held keys and failed writes run whole frames instead. The helpers work through the
// listener and its keyboard double, so makeListener() has to come first. The camera-details flag
// outlives each listener, which is why tests read it by probing and put it in a known state before
// relying on the status line.
class KeyboardCommandsTest : public ListenerFixture
{
protected:
    /// One call of the keyboard handler with exactly these keys held.
    bool keys(std::initializer_list<OIS::KeyCode> held)
    {
        keyboard->hold(held);
        // The empty event carries zero times, and the handler leaves toggleDelay alone unless a
        // toggle fires, so a test sets the delay itself to decide whether a toggle may run.
        return listener->handleKeyboard(FrameEvent());
    }

    /// Whether the camera details are on. The flag is shared by every listener
    /// and not readable; with the details on, the handler rewrites the status
    /// line on every call, even when no key is held.
    bool cameraDetailsOn()
    {
        // The probe overwrites the status line, so the text is put back afterwards and callers can
        // still check what an earlier command wrote.
        const String saved = listener->statusText;
        listener->statusText = "(probe)";
        // Asking is itself a handler call with every key up: it ends the hold of any key from the
        // call before.
        keys({});
        const bool on = listener->statusText != "(probe)";
        listener->statusText = saved;
        return on;
    }

    // P flips the flag and cannot set it, so the present state is read first and P is pressed only
    // when it differs. When it was pressed, toggleDelay is left at 0.5 afterwards.
    void setCameraDetails(bool on)
    {
        if (cameraDetailsOn() != on)
        {
            // P does nothing while the shared delay is above zero.
            listener->toggleDelay = 0;
            keys({OIS::KC_P});
        }
        ASSERT_EQ(on, cameraDetailsOn());
    }

    // Degrees the camera has turned left from -Z.
    Real heading() const
    {
        // Looking along -Z gives atan2(0, 1), which is 0; looking along -X, a quarter turn to the
        // left, gives atan2(1, 0), which is 90. Right turns come out negative, and the pitch in
        // d.y is ignored.
        const Vector3 d = cameraDirection();
        return Radian(std::atan2(-d.x, -d.z)).valueDegrees();
    }
};

// Gives each row one handler call from the same start, to pin down which key wins when several are
// held. Movement and turning come before the quit keys, and the quit keys before the toggles, so
// Escape with W, Left and F still moves and turns but leaves the statistics as they were.
TEST_F(KeyboardCommandsTest, KeysHeldTogether)
{
    makeListener();
    enum Toggle { None, Stats, Filter, Shot, Mode, Details };
    struct Row
    {
        const char* name;
        // The array behind each list lives as long as the rows array it is initialized in; a Row
        // copied to somewhere that outlives that array would hold a dangling list.
        std::initializer_list<OIS::KeyCode> held;
        Real delayBefore;
        bool result;
        Ogre::Vector3 motion; // with a step of 10
        Real turn;      // degrees to the left, with a step of 30
        // One value is enough: the first toggle to fire restarts the shared delay, which shuts out
        // the ones after it in the same call.
        Toggle toggled;
        // 1 after F or T and 0.5 after the other toggles; when nothing fires it equals
        // delayBefore.
        Real delayAfter;
    };
    using namespace OIS;
    // Vector3 is written with its namespace here because OIS has a Vector3 too, and the using
    // directive above makes the bare name ambiguous.
    const Ogre::Vector3 none = Ogre::Vector3::ZERO;
    // Opposite movement keys overwrite each other, so A with D gives 10 and not 0, while the
    // arrows add up: 30 - 30 is 0. Toggles are tried in the order F, T, screenshot, R, P; the row
    // with all of them lists the keys the other way round, so the order of the held list is seen
    // not to matter.
    const Row rows[] = {
        {"nothing", {}, 0, true, none, 0, None, 0},
        {"A", {KC_A}, 0, true, {-10, 0, 0}, 0, None, 0},
        {"D", {KC_D}, 0, true, {10, 0, 0}, 0, None, 0},
        {"A and D: D wins", {KC_A, KC_D}, 0, true, {10, 0, 0}, 0, None, 0},
        {"W", {KC_W}, 0, true, {0, 0, -10}, 0, None, 0},
        {"Up", {KC_UP}, 0, true, {0, 0, -10}, 0, None, 0},
        {"S", {KC_S}, 0, true, {0, 0, 10}, 0, None, 0},
        {"Down", {KC_DOWN}, 0, true, {0, 0, 10}, 0, None, 0},
        {"W and S: S wins", {KC_W, KC_S}, 0, true, {0, 0, 10}, 0, None, 0},
        {"Up and Down: Down wins", {KC_UP, KC_DOWN}, 0, true, {0, 0, 10}, 0, None, 0},
        {"Up and S: S wins", {KC_UP, KC_S}, 0, true, {0, 0, 10}, 0, None, 0},
        {"W and Down: Down wins", {KC_W, KC_DOWN}, 0, true, {0, 0, 10}, 0, None, 0},
        {"Page Up", {KC_PGUP}, 0, true, {0, 10, 0}, 0, None, 0},
        {"Page Down", {KC_PGDOWN}, 0, true, {0, -10, 0}, 0, None, 0},
        {"both pages: Page Down wins", {KC_PGUP, KC_PGDOWN}, 0, true, {0, -10, 0}, 0, None, 0},
        {"A, W and Page Up", {KC_A, KC_W, KC_PGUP}, 0, true, {-10, 10, -10}, 0, None, 0},
        {"Right arrow", {KC_RIGHT}, 0, true, none, -30, None, 0},
        {"Left arrow", {KC_LEFT}, 0, true, none, 30, None, 0},
        {"both arrows cancel", {KC_LEFT, KC_RIGHT}, 0, true, none, 0, None, 0},
        {"Escape", {KC_ESCAPE}, 0, false, none, 0, None, 0},
        {"Q", {KC_Q}, 0, false, none, 0, None, 0},
        {"Escape with F", {KC_ESCAPE, KC_F}, 0, false, none, 0, None, 0},
        {"Q with T", {KC_Q, KC_T}, 0, false, none, 0, None, 0},
        {"Escape with Print Screen", {KC_ESCAPE, KC_SYSRQ}, 0, false, none, 0, None, 0},
        {"Q with R", {KC_Q, KC_R}, 0, false, none, 0, None, 0},
        {"Escape with P", {KC_ESCAPE, KC_P}, 0, false, none, 0, None, 0},
        {"Escape with W, Left and F: moved and turned, nothing toggled",
         {KC_ESCAPE, KC_W, KC_LEFT, KC_F}, 0, false, {0, 0, -10}, 30, None, 0},
        {"F at delay 0", {KC_F}, 0, true, none, 0, Stats, 1},
        {"F below 0", {KC_F}, -0.01f, true, none, 0, Stats, 1},
        {"F while the delay runs", {KC_F}, 0.01f, true, none, 0, None, 0.01f},
        {"F and T: only F", {KC_F, KC_T}, 0, true, none, 0, Stats, 1},
        {"T", {KC_T}, 0, true, none, 0, Filter, 1},
        {"T and Print Screen: only T", {KC_T, KC_SYSRQ}, 0, true, none, 0, Filter, 1},
        {"Print Screen", {KC_SYSRQ}, 0, true, none, 0, Shot, 0.5f},
        {"C, the other screenshot key", {KC_C}, 0, true, none, 0, Shot, 0.5f},
        {"Print Screen and R: only the screenshot", {KC_SYSRQ, KC_R}, 0, true, none, 0, Shot, 0.5f},
        {"R", {KC_R}, 0, true, none, 0, Mode, 0.5f},
        {"R and P: only R", {KC_R, KC_P}, 0, true, none, 0, Mode, 0.5f},
        {"P", {KC_P}, 0, true, none, 0, Details, 0.5f},
        {"P while the delay runs", {KC_P}, 0.2f, true, none, 0, None, 0.2f},
        {"all toggles: only F", {KC_P, KC_R, KC_SYSRQ, KC_T, KC_F}, 0, true, none, 0, Stats, 1},
        {"modifiers change nothing",
         {KC_LSHIFT, KC_RSHIFT, KC_LCONTROL, KC_RCONTROL, KC_LMENU, KC_RMENU, KC_A, KC_R},
         0, true, {-10, 0, 0}, 0, Mode, 0.5f},
    };

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Heading is measured from -Z and not from the last row, so the camera must face -Z again
        // before every row.
        placeCamera(Ogre::Vector3::ZERO, Quaternion::IDENTITY);
        listener->translation = Ogre::Vector3::ZERO;
        listener->moveStep = 10;
        listener->turnStep = Degree(30);
        listener->toggleDelay = row.delayBefore;
        // Toggles carry over from row to row, so a row can only be judged by the change it makes,
        // not by a fixed value.
        const bool statsBefore = listener->statsVisible;
        const TextureFilterOptions filterBefore = listener->filterMode;
        const uint32 shotsBefore = listener->screenshotCount;
        const int32 modeBefore = listener->renderModeIndex;
        const bool detailsBefore = cameraDetailsOn();

        EXPECT_EQ(row.result, keys(row.held));

        EXPECT_EQ(row.motion, listener->translation);
        // The turn goes through a quaternion and atan2 in floating point, so it is compared with a
        // tolerance, unlike the motion.
        EXPECT_NEAR(row.turn, heading(), 1e-4);
        // Comparing two bools checks both directions: the toggle the row names has changed, and
        // each of the others has not.
        EXPECT_EQ(row.toggled == Stats, statsBefore != listener->statsVisible);
        EXPECT_EQ(row.toggled == Filter, filterBefore != listener->filterMode);
        EXPECT_EQ(row.toggled == Shot, shotsBefore != listener->screenshotCount);
        EXPECT_EQ(row.toggled == Mode, modeBefore != listener->renderModeIndex);
        // This calls the handler once more, but with no key held, so the delay checked next is
        // still the one the row left.
        EXPECT_EQ(row.toggled == Details, detailsBefore != cameraDetailsOn());
        EXPECT_EQ(row.delayAfter, listener->toggleDelay);
    }
}

// A key pressed and let go between two frames, which no reading of the held
// keys sees, gives its command in the next frame: every command key of the
// framework, with the delay run out, each in a frame of its own.
TEST_F(KeyboardCommandsTest, ACommandKeyTappedBetweenTwoFramesGivesItsCommand)
{
    makeListener();
    enum Toggle { Quit, Stats, Filter, Shot, Mode, Details, Graph, Help };
    struct Tap
    {
        OIS::KeyCode key;
        Toggle toggled;
    };
    const Tap taps[] = {
        {OIS::KC_ESCAPE, Quit}, {OIS::KC_Q, Quit},     {OIS::KC_F, Stats}, {OIS::KC_T, Filter},
        {OIS::KC_SYSRQ, Shot},  {OIS::KC_R, Mode},     {OIS::KC_P, Details}, {OIS::KC_G, Graph},
        {OIS::KC_H, Help},
    };
    for (const Tap& tap : taps)
    {
        SCOPED_TRACE(keyboard->getAsString(tap.key));
        // Every delayed command restarts the delay: F leaves 1, which a frame of 0.3 would only
        // bring down to 0.7. Starting below zero lets each tap act whatever the tap before it
        // left.
        listener->toggleDelay = -1;
        const bool statsBefore = listener->statsVisible;
        const TextureFilterOptions filterBefore = listener->filterMode;
        const uint32 shotsBefore = listener->screenshotCount;
        const int32 modeBefore = listener->renderModeIndex;
        const bool detailsBefore = cameraDetailsOn();
        const bool graphBefore = listener->frameTimeGraph().isVisible();
        const bool helpBefore = listener->keyHelpPanel().isVisible();

        keyboard->tap(tap.key);
        // A whole frame is needed instead of keys(): the keyboard double hands over a tap as
        // events when it is captured. The frame returns false for the two quit keys alone.
        EXPECT_EQ(tap.toggled != Quit, frame(0.3f));

        // Shows that the command came from the reported press and not from reading the key as
        // held.
        EXPECT_FALSE(keyboard->isKeyDown(tap.key)) << "the key is up again when the frame reads it";
        EXPECT_EQ(tap.toggled == Stats, statsBefore != listener->statsVisible);
        EXPECT_EQ(tap.toggled == Filter, filterBefore != listener->filterMode);
        EXPECT_EQ(tap.toggled == Shot, shotsBefore != listener->screenshotCount);
        EXPECT_EQ(tap.toggled == Mode, modeBefore != listener->renderModeIndex);
        EXPECT_EQ(tap.toggled == Details, detailsBefore != cameraDetailsOn());
        EXPECT_EQ(tap.toggled == Graph, graphBefore != listener->frameTimeGraph().isVisible());
        EXPECT_EQ(tap.toggled == Help, helpBefore != listener->keyHelpPanel().isVisible());
    }
    // The tap on P flipped the flag shared by all listeners. Left on, it would make the handler
    // write over the status line in later tests.
    setCameraDetails(false);
}

// Walks the speeds 20, 50, 100, 200 and 500 up and down. A key gives one step per press, and a
// notch of the wheel is 120 units, so -240 takes 100 down by two steps to 20.
TEST_F(KeyboardCommandsTest, SpeedKeysAndTheWheelStepTheFlyingSpeedOncePerPressOrNotchAndSayIt)
{
    makeListener();
    using namespace OIS;
    struct Step
    {
        const char* name;
        std::initializer_list<KeyCode> held; // then released
        int wheel;                           // the mouse's Z.rel in that frame
        Real speed;
    };
    // The rows build on each other and must stay in this order. Half a notch is kept and not lost:
    // the first 60 leaves the speed at 20, the second completes 120 and gives 50. At the fastest
    // speed another + changes nothing, and + with - cancels out.
    const Step steps[] = {
        {"+ (the = key)", {KC_EQUALS}, 0, 200},
        {"keypad +", {KC_ADD}, 0, 500},
        {"+ at the fastest", {KC_EQUALS}, 0, 500},
        {"-", {KC_MINUS}, 0, 200},
        {"keypad -", {KC_SUBTRACT}, 0, 100},
        {"wheel down two notches", {}, -240, 20},
        {"wheel up half a notch", {}, 60, 20},
        {"and the other half", {}, 60, 50},
        {"+ and - together", {KC_EQUALS, KC_MINUS}, 0, 50},
    };
    ASSERT_EQ(100, listener->travelSpeed) << "the start speed";
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        // Held over two frames, a key gives one step.
        for (int frame = 0; frame < 2; ++frame)
        {
            keys(step.held);
            // The wheel moves in the first frame only; left in the state for the second, the same
            // movement would be counted twice.
            mouse->state().Z.rel = frame == 0 ? step.wheel : 0;
            listener->handleMouse(FrameEvent());
        }
        // Lets the keys go so that the next row's press is a new one.
        keys({});
        EXPECT_EQ(step.speed, listener->travelSpeed);
        EXPECT_EQ("Flying speed: " + StringConverter::toString(step.speed) + " units a second", listener->statusText);
    }
}

TEST_F(KeyboardCommandsTest, TCyclesTextureFilteringAndSetsBothMaterialDefaultsEveryTime)
{
    makeListener();
    MaterialManager& materials = MaterialManager::getSingleton();
    struct Row
    {
        const char* name;
        bool statsVisible;
        TextureFilterOptions mode;
        int32 anisotropy;
        FilterOptions min, mag, mip;
        const char* status;
    };
    // Each row starts from the mode the row before it ended in, and the three together close the
    // cycle. Only the anisotropic mode asks for an anisotropy of 8; the other two put it back to
    // 1.
    const Row rows[] = {
        {"bilinear to trilinear", true, TFO_TRILINEAR, 1, FO_LINEAR, FO_LINEAR, FO_LINEAR,
         "Texture filtering: trilinear"},
        {"trilinear to anisotropic", false, TFO_ANISOTROPIC, 8, FO_ANISOTROPIC, FO_ANISOTROPIC, FO_LINEAR,
         "Texture filtering: anisotropic"},
        {"anisotropic to bilinear", true, TFO_BILINEAR, 1, FO_LINEAR, FO_LINEAR, FO_POINT,
         "Texture filtering: bilinear"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Something else in the material defaults, so that both calls must happen.
        materials.setDefaultTextureFiltering(FO_NONE, FO_NONE, FO_NONE);
        materials.setDefaultAnisotropy(4);
        // The rows switch this between shown and hidden, because T applies the present visibility
        // again and must not change it in either case.
        listener->statsVisible = row.statsVisible;
        listener->statsVisibleCalls.clear();
        listener->toggleDelay = 0;

        EXPECT_TRUE(keys({OIS::KC_T}));

        EXPECT_EQ(row.mode, listener->filterMode);
        EXPECT_EQ(row.anisotropy, listener->anisotropy);
        EXPECT_EQ(row.min, materials.getDefaultTextureFiltering(FT_MIN));
        EXPECT_EQ(row.mag, materials.getDefaultTextureFiltering(FT_MAG));
        EXPECT_EQ(row.mip, materials.getDefaultTextureFiltering(FT_MIP));
        EXPECT_EQ(unsigned(row.anisotropy), materials.getDefaultAnisotropy());
        // Exactly one call, with the value that was already there.
        EXPECT_EQ(std::vector<bool>{row.statsVisible}, listener->statsVisibleCalls);
        EXPECT_EQ(row.statsVisible, listener->statsVisible);
        EXPECT_EQ(1, listener->toggleDelay);
        EXPECT_EQ(row.status, listener->statusText) << "the status line says what T chose";
    }

    // A mode outside the cycle stays as it is, and is applied again.
    listener->filterMode = TFO_NONE;
    // 3 differs from the 4 put in the material defaults below, so finding 3 there afterwards
    // proves that the listener's own value was applied.
    listener->anisotropy = 3;
    materials.setDefaultTextureFiltering(FO_LINEAR, FO_LINEAR, FO_LINEAR);
    materials.setDefaultAnisotropy(4);
    listener->toggleDelay = 0;
    EXPECT_TRUE(keys({OIS::KC_T}));
    EXPECT_EQ(TFO_NONE, listener->filterMode);
    EXPECT_EQ(3, listener->anisotropy);
    EXPECT_EQ(FO_POINT, materials.getDefaultTextureFiltering(FT_MIN));
    EXPECT_EQ(FO_POINT, materials.getDefaultTextureFiltering(FT_MAG));
    EXPECT_EQ(FO_NONE, materials.getDefaultTextureFiltering(FT_MIP));
    EXPECT_EQ(3u, materials.getDefaultAnisotropy());
    EXPECT_EQ("Texture filtering: none", listener->statusText);
}

TEST_F(KeyboardCommandsTest, HeldRCyclesWireframePointsSolidWhenTheDelayHasRunOut)
{
    makeListener();
    ASSERT_EQ(PM_SOLID, app.camera->getPolygonMode());
    // Held once for all the frames below and never released, so each change of mode after the
    // first comes from the delay running out.
    keyboard->hold({OIS::KC_R});
    // Frames of 0.2 s: the delay of 0.5 runs out on every third frame.
    struct Frame
    {
        PolygonMode mode;
        int32 index;
    };
    // The first frame fires and sets the delay to 0.5; the next ones bring it to 0.3, 0.1 and
    // -0.1, and the one below zero fires again. Ten frames therefore fire four times, once round
    // the cycle and on to wireframe again.
    const Frame frames[] = {
        {PM_WIREFRAME, 1}, {PM_WIREFRAME, 1}, {PM_WIREFRAME, 1}, {PM_POINTS, 2}, {PM_POINTS, 2},
        {PM_POINTS, 2},    {PM_SOLID, 0},     {PM_SOLID, 0},     {PM_SOLID, 0},  {PM_WIREFRAME, 1},
    };
    const std::map<PolygonMode, std::string> said = {
        {PM_WIREFRAME, "Polygon mode: wireframe"}, {PM_POINTS, "Polygon mode: points"}, {PM_SOLID, "Polygon mode: solid"}};
    int n = 0;
    for (const Frame& f : frames)
    {
        SCOPED_TRACE("frame " + std::to_string(n++));
        ASSERT_TRUE(frame(0.2f));
        EXPECT_EQ(f.mode, app.camera->getPolygonMode());
        EXPECT_EQ(f.index, listener->renderModeIndex);
        // Checked in the frames without a change too: the text stays until something replaces it.
        EXPECT_EQ(said.at(f.mode), listener->statusText);
    }
}

TEST_F(KeyboardCommandsTest, FShowsAndHidesTheOverlayAndTShowsItAgainAsItWas)
{
    // Created before the listener, which is then expected to show it: a new overlay starts out
    // hidden.
    Overlay* overlay = OverlayManager::getSingleton().create("Core/DebugOverlay");
    makeListener();
    ASSERT_TRUE(overlay->isVisible());

    EXPECT_TRUE(keys({OIS::KC_F}));
    EXPECT_FALSE(listener->statsVisible);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(1, listener->toggleDelay);

    listener->toggleDelay = 0;
    // F was not let go since the last call. A delayed toggle needs only the key down and the delay
    // run out, not a new press.
    EXPECT_TRUE(keys({OIS::KC_F}));
    EXPECT_TRUE(listener->statsVisible);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ((std::vector<bool>{false, true}), listener->statsVisibleCalls);

    // Hidden without the listener knowing: its statsVisible is still true, and T is expected to
    // bring the overlay back in line with it.
    overlay->hide();
    listener->toggleDelay = 0;
    EXPECT_TRUE(keys({OIS::KC_T}));
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(KeyboardCommandsTest, CameraDetailsFollowTheCameraReplaceSavedTextAndClearWhenSwitchedOff)
{
    makeListener();
    setCameraDetails(false);

    // The quaternion is printed as w, x, y, z. A turn of 90 degrees about Y has the cosine and
    // sine of 45 degrees, both 0.707107, in w and y.
    placeCamera(Vector3(1.5f, -2, 500), Quaternion(Degree(90), Vector3::UNIT_Y));
    listener->toggleDelay = 0;
    EXPECT_TRUE(keys({OIS::KC_P}));
    EXPECT_EQ("P: 1.5 -2 500 O: 0.707107 0 0.707107 0", listener->statusText);
    EXPECT_EQ(0.5f, listener->toggleDelay);

    // Rewritten on every call while on, from the camera's derived values.
    placeCamera(Vector3(3, 4, 5), Quaternion::IDENTITY);
    EXPECT_TRUE(keys({}));
    const String details = "P: 3 4 5 O: 1 0 0 0";
    EXPECT_EQ(details, listener->statusText);
    EXPECT_EQ("P: " + StringConverter::toString(app.camera->getDerivedPosition()) + " O: " +
                  StringConverter::toString(app.camera->getDerivedOrientation()),
              listener->statusText);

    // A screenshot's "Saved: " text is replaced in the same call.
    listener->toggleDelay = 0;
    EXPECT_TRUE(keys({OIS::KC_SYSRQ}));
    // The file is looked for because the status line can no longer tell that the picture was
    // saved: the details are written after the toggles have run.
    EXPECT_TRUE(fs::exists(workspace.path() / "screenshot_1.png"));
    EXPECT_EQ(details, listener->statusText);

    // The flag belongs to no one listener: another one shows the details too.
    {
        // Declared before the listener that uses it, so that it is destroyed after it.
        testing_support::FakeInputFactory otherDevices;
        ListenerProbe other(app.window, app.camera);
        other.useDoubles(otherDevices).keyboard->releaseAll();
        EXPECT_TRUE(other.handleKeyboard(FrameEvent()));
        // This listener never saw P pressed; it shows the details because of the shared flag
        // alone.
        EXPECT_EQ(details, other.statusText);
        other.releaseInput();
    }

    // Switching off clears the status line, whatever it held.
    listener->statusText = "anything";
    listener->toggleDelay = 0;
    EXPECT_TRUE(keys({OIS::KC_P}));
    EXPECT_EQ("", listener->statusText);
    EXPECT_EQ(0.5f, listener->toggleDelay);

    // With the details off, the "Saved: " text stays.
    listener->toggleDelay = 0;
    EXPECT_TRUE(keys({OIS::KC_SYSRQ}));
    EXPECT_EQ("Saved: screenshot_2.png", listener->statusText);
    // The line is cleared at the moment of switching off, not on every call with the details off,
    // so later calls leave other texts standing.
    EXPECT_TRUE(keys({}));
    EXPECT_EQ("Saved: screenshot_2.png", listener->statusText);
}

// Width and height from a PNG file's header; zero when it is no PNG.
std::pair<unsigned, unsigned> pngSize(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 24 bytes are the 8 of the signature, 4 of chunk length, 4 of chunk type, which must be
    // IHDR, and 4 each for width and height.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    // PNG numbers are stored with the highest byte first: 00 00 03 20 gives 3 * 256 + 32, which is
    // 800. Without the cast, a byte above 127 could be negative and spoil the bits already shifted
    // in.
    auto word = [&](size_t at) {
        unsigned value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {word(16), word(20)};
}

TEST_F(KeyboardCommandsTest, PrintScreenWritesTheNextFreeNumberedPngAndKeepsExistingFiles)
{
    makeListener();
    // With the details on, the handler would replace the "Saved: " text before it can be checked.
    setCameraDetails(false);
    struct Row
    {
        const char* name;
        std::vector<std::string> existing;
        std::string written;
        uint32 count;
    };
    // The search goes up from the counter to the first free number, so a gap is filled: with only
    // 2 taken, 1 is written. With 1 and 2 taken the counter ends at 3, the number used.
    const Row rows[] = {
        {"none yet", {}, "screenshot_1.png", 1},
        {"1 taken", {"screenshot_1.png"}, "screenshot_2.png", 2},
        {"1 and 2 taken", {"screenshot_1.png", "screenshot_2.png"}, "screenshot_3.png", 3},
        {"only 2 taken", {"screenshot_2.png"}, "screenshot_1.png", 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The rows share one folder, so pictures from the row before would otherwise count as
        // taken.
        for (const char* old : {"screenshot_1.png", "screenshot_2.png", "screenshot_3.png"})
            fs::remove(workspace.path() / old);
        for (const std::string& name : row.existing)
            workspace.write(name, "an earlier picture");
        // The search goes on from the last number used, so each row has to start again from zero.
        listener->screenshotCount = 0;
        listener->toggleDelay = 0;

        EXPECT_TRUE(keys({OIS::KC_SYSRQ}));

        EXPECT_EQ(row.count, listener->screenshotCount);
        EXPECT_EQ("Saved: " + row.written, listener->statusText);
        EXPECT_EQ(0.5f, listener->toggleDelay);
        EXPECT_EQ(std::make_pair(800u, 600u), pngSize(workspace.path() / row.written));
        for (const std::string& name : row.existing)
            EXPECT_EQ("an earlier picture", workspace.read(name)) << name;
    }
}

TEST_F(KeyboardCommandsTest, FailedScreenshotIsReportedOnTheStatusLineAndRenderingGoesOn)
{
    LogRecorder recorder;
    Log* log = LogManager::getSingleton().getDefaultLog();
    log->addListener(&recorder);
    makeListener();
    setCameraDetails(false);
    // A working directory that no longer exists: nothing can be written there.
    const fs::path gone = workspace.path() / "gone";
    fs::create_directory(gone);
    // On Linux a process may stay in a directory that has been removed. Creating a file there then
    // fails with ENOENT, and so does asking for the directory's path, which is why the reason
    // appears twice in the expected text.
    fs::current_path(gone);
    fs::remove(gone);
    listener->statusText = "before";
    keyboard->hold({OIS::KC_SYSRQ});
    testing::internal::CaptureStderr();

    // The result is only stored here. Stderr, the working directory and the log listener are put
    // back before anything is checked, so a failed check cannot leave them changed for later
    // tests; the recorder is a local object and must leave the log before it goes.
    const bool goesOn = frame(0.25f);
    const std::string errors = testing::internal::GetCapturedStderr();
    fs::current_path(workspace.path());
    log->removeListener(&recorder);

    EXPECT_TRUE(goesOn);
    EXPECT_EQ(1u, listener->screenshotCount) << "counted before the write";
    EXPECT_EQ(0.5f, listener->toggleDelay);
    // The file, the system's reason, and the folder (whose path is gone too).
    const std::string noSuchFile = std::strerror(ENOENT);
    EXPECT_EQ("Screenshot not saved: screenshot_1.png: " + noSuchFile +
                  ", in the working directory, whose path cannot be read (" + noSuchFile + ")",
              listener->statusText);
    // The same sentence goes to stderr as a line of its own, besides the status line and the log.
    EXPECT_NE(std::string::npos, errors.find(listener->statusText + "\n")) << errors;
    EXPECT_EQ(1, std::count_if(recorder.messages.begin(), recorder.messages.end(), [&](const auto& line) {
                  return line.first.find(listener->statusText) != String::npos;
              })) << "one line of the log says it";

    // The next screenshot, in a working directory that can be written again,
    // takes the next number and is saved.
    keyboard->releaseAll();
    // A frame with no key held brings the delay from 0.5 to 0, which already counts as run out, so
    // the next frame can take a picture.
    ASSERT_TRUE(frame(0.5f));
    keyboard->hold({OIS::KC_SYSRQ});
    ASSERT_TRUE(frame(0.1f));
    // Number 1 is still free, but the failed attempt used it up, so the search starts at 2.
    EXPECT_EQ("Saved: screenshot_2.png", listener->statusText);
    EXPECT_TRUE(fs::exists(workspace.path() / "screenshot_2.png"));
}

}
