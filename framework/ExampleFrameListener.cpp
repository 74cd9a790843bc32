#include "ExampleFrameListener.h"

#include "Deprecated.h"
#include "Screenshots.h"
#include "WindowEvents.h"

#include <OgreCamera.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgreRenderWindow.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayElement.h>
#include <Overlay/OgreOverlayManager.h>

namespace Ogre
{

namespace
{
// Camera position and orientation on the status line (P): one switch for the
// whole program, shared by every listener.
bool showCameraDetails = false;

// What the window counts before it has measured anything: it rates frames
// once a second, and its best frame time starts at this value.
const unsigned long unmeasuredFrameTime = 999999;
const char* const unmeasured = "-";

const OIS::KeyCode none = OIS::KC_UNASSIGNED;

const char* filteringName(TextureFilterOptions mode)
{
    switch (mode)
    {
    case TFO_NONE:
        return "none";
    case TFO_BILINEAR:
        return "bilinear";
    case TFO_TRILINEAR:
        return "trilinear";
    case TFO_ANISOTROPIC:
        return "anisotropic";
    }
    return "unknown";
}
}

ExampleFrameListener::ExampleFrameListener(RenderWindow* win, Camera* cam)
    : camera(cam)
    , window(win)
    , statsVisible(true)
    , screenshotCount(0)
    , toggleDelay(0)
    , filterMode(TFO_BILINEAR)
    , anisotropy(1)
    , renderModeIndex(0)
    , statsOverlay(nullptr)
    , frameGraph(cam->getSceneManager())
    , keyHelp(commands)
    , recorder(*cam)
{
    statsOverlay = OverlayManager::getSingleton().getByName("Core/DebugOverlay");
    // Room for the longest line the status shows, so that the camera line,
    // rewritten every frame, fits without growing it.
    statusText.reserve(vantrel::OverlayCaption::room);

    LogManager::getSingleton().logMessage("*** Initializing OIS ***", LML_NORMAL, false);
    input.open(window);

    windowResized(window);
    if (statsOverlay)
        statsOverlay->show();
    addCommands();
    vantrel::platform::addWindowEventListener(window, this);
}

ExampleFrameListener::~ExampleFrameListener()
{
    vantrel::platform::removeWindowEventListener(window, this);
    releaseInput();
}

void ExampleFrameListener::addCommands()
{
    using OIS::KeyCode;
    auto held = [this](const char* name, const char* help, KeyCode first, KeyCode second,
                       std::function<bool()> action) {
        commands.add({name, help, {first, second}, vantrel::Trigger::Held, 0, std::move(action)});
    };
    auto listed = [this](const char* name, const char* help) {
        commands.add({name, help, {none, none}, vantrel::Trigger::Held, 0, nullptr});
    };
    auto delayed = [this](const char* name, const char* help, KeyCode key, Real delay,
                          void (ExampleFrameListener::*command)(), KeyCode second = none) {
        commands.add({name, help, {key, second}, vantrel::Trigger::Delayed, delay, [this, command] {
                          (this->*command)();
                          return true;
                      }});
    };
    auto speed = [this](int steps) {
        return [this, steps] {
            changeTravelSpeed(steps);
            return true;
        };
    };
    auto move = [this](Real Vector3::*axis, Real sign) {
        return [this, axis, sign] {
            flight.translation.*axis = sign * flight.moveStep;
            return true;
        };
    };
    auto turn = [this](Real sign) {
        return [this, sign] {
            ALLOW_DEPRECATED_BEGIN
            camera->yaw(Radian(sign * flight.turnStep.valueDegrees() * Math::fDeg2Rad));
            ALLOW_DEPRECATED_END
            return true;
        };
    };
    auto quit = [] { return false; };

    // In the order they are read: movement, where the later key of a pair
    // wins; both turns, which then cancel; quitting before any toggle; the
    // toggles that share the delay, of which one walk takes the first held.
    listed("mouse", "turn the camera");
    listed("right button + mouse", "slide the camera");
    held("A", "slide left", OIS::KC_A, none, move(&Vector3::x, -1));
    held("D", "slide right", OIS::KC_D, none, move(&Vector3::x, 1));
    held("W or Up", "move forward", OIS::KC_UP, OIS::KC_W, move(&Vector3::z, -1));
    held("S or Down", "move back", OIS::KC_DOWN, OIS::KC_S, move(&Vector3::z, 1));
    held("Page Up", "move up", OIS::KC_PGUP, none, move(&Vector3::y, 1));
    held("Page Down", "move down", OIS::KC_PGDOWN, none, move(&Vector3::y, -1));
    held("Right", "turn right", OIS::KC_RIGHT, none, turn(-1));
    held("Left", "turn left", OIS::KC_LEFT, none, turn(1));
    // Once per press, so that a tap between two frames quits too.
    commands.add({"Escape or Q", "quit", {OIS::KC_ESCAPE, OIS::KC_Q}, vantrel::Trigger::Press, 0, quit});
    listed("closing the window", "quit");
    delayed("F", "show or hide the statistics", OIS::KC_F, 1, &ExampleFrameListener::toggleStats);
    delayed("T", "cycle texture filtering", OIS::KC_T, 1, &ExampleFrameListener::cycleFiltering);
    // C as well: desktops keep Print Screen for their own screenshot tool.
    delayed("Print Screen or C", "save a screenshot", OIS::KC_SYSRQ, 0.5f, &ExampleFrameListener::saveScreenshot,
            OIS::KC_C);
    delayed("R", "cycle the polygon mode", OIS::KC_R, 0.5f, &ExampleFrameListener::cyclePolygonMode);
    delayed("P", "camera position on the status line", OIS::KC_P, 0.5f, &ExampleFrameListener::toggleCameraDetails);
    // Once per press, apart from the delay that the toggles above share.
    commands.add({"G", "show or hide the frame-time graph", {OIS::KC_G, none}, vantrel::Trigger::Press, 0, [this] {
                      frameGraph.toggle();
                      return true;
                  }});
    commands.add({"H", "show or hide this list", {OIS::KC_H, none}, vantrel::Trigger::Press, 0, [this] {
                      keyHelp.toggle();
                      return true;
                  }});
    // "+" is the key of "=" (or the keypad's); the wheel is read with the mouse.
    commands.add({"+ or wheel up", "fly faster", {OIS::KC_EQUALS, OIS::KC_ADD}, vantrel::Trigger::Press, 0, speed(1)});
    commands.add(
        {"- or wheel down", "fly slower", {OIS::KC_MINUS, OIS::KC_SUBTRACT}, vantrel::Trigger::Press, 0, speed(-1)});
    commands.add({"F9", "record a flight, or end and save it", {OIS::KC_F9, none}, vantrel::Trigger::Press, 0,
                  [this] {
                      statusText = recorder.toggleRecording();
                      return true;
                  }});
    commands.add({"F10", "replay the last flight, or stop it", {OIS::KC_F10, none}, vantrel::Trigger::Press, 0,
                  [this] {
                      statusText = recorder.toggleReplay();
                      return true;
                  }});
}

void ExampleFrameListener::releaseInput()
{
    // The frames after this one run with no input: the camera coasts to a
    // stop, and no command key is read.
    input.release();
}

void ExampleFrameListener::windowResized(RenderWindow* rw)
{
    // A window can still report a new size after its input was released.
    if (!input.mouse)
        return;
    unsigned int width, height, depth;
    int left, top;
    rw->getMetrics(width, height, depth, left, top);
    input.setMouseArea(width, height);
}

void ExampleFrameListener::windowClosed(RenderWindow* rw)
{
    if (rw == window)
        releaseInput();
}

bool ExampleFrameListener::frameRenderingQueued(const FrameEvent& evt)
{
    if (window->isClosed())
        return false;

    input.capture();
    const bool unbuffered = input.unbuffered();
    const Real dt = evt.timeSinceLastFrame;
    flight.keepLastMotion(dt);
    if (unbuffered)
    {
        if (toggleDelay >= 0)
            toggleDelay -= dt;
        flight.resetMotion(dt);
    }

    // The mouse before the keys: the devices do not tell which of a motion
    // and a key press read in one frame came first, and taking the motion
    // first makes a command key that puts the camera somewhere (a view) leave
    // it exactly there, instead of turned by the motion made on the way to
    // the key.
    if (input.mouseRead() && !handleMouse(evt))
        return false;
    if (input.keyboardRead() && !handleKeyboard(evt))
        return false;

    flight.rampSpeed(dt);
    if (unbuffered)
        applyCameraMotion();
    // A replay puts the camera where the flight was, whatever the input did.
    bool replayEnded = false;
    if (recorder.frame(dt, replayEnded))
    {
        flight.stop();
        if (replayEnded)
            statusText = "Replay ended: " + recorder.lastFile();
    }
    return true;
}

void ExampleFrameListener::addKey(const char* inputName, const char* help, OIS::KeyCode key,
                                  std::function<void()> action, vantrel::Trigger trigger)
{
    commands.add({inputName, help, {key, none}, trigger, trigger == vantrel::Trigger::Delayed ? Real(0.5) : Real(0),
                  [action = std::move(action)] {
                      action();
                      return true;
                  }});
}

void ExampleFrameListener::addFrameWork(const String& name, vantrel::FrameWork work)
{
    frameWork.push_back(std::move(work));
    frameWorkNames += (frameWorkNames.empty() ? "" : " + ") + name;
    frameGraph.setStageName(frameWorkNames);
}

bool ExampleFrameListener::frameStarted(const FrameEvent& evt)
{
    if (frameWork.empty())
        return true;
    const vantrel::FrameTimeGraph::StageTimer timing = frameGraph.timeStage();
    for (const vantrel::FrameWork& work : frameWork)
        work(evt);
    return true;
}

bool ExampleFrameListener::frameEnded(const FrameEvent&)
{
    frameGraph.frameEnded();
    refreshStats();
    return true;
}

// Until all seven lines are found, each refresh looks for the missing ones again.
void ExampleFrameListener::findStatsLines()
{
    if (statsLines.found)
        return;
    static const struct
    {
        vantrel::OverlayCaption StatsLines::*line;
        const char* name;
    } names[] = {{&StatsLines::average, "Core/AverageFps"}, {&StatsLines::current, "Core/CurrFps"},
                 {&StatsLines::best, "Core/BestFps"},       {&StatsLines::worst, "Core/WorstFps"},
                 {&StatsLines::triangles, "Core/NumTris"},  {&StatsLines::batches, "Core/NumBatches"},
                 {&StatsLines::status, "Core/DebugText"}};
    OverlayManager& overlays = OverlayManager::getSingleton();
    bool all = true;
    for (const auto& entry : names)
    {
        vantrel::OverlayCaption& line = statsLines.*entry.line;
        if (!line.element() && overlays.hasOverlayElement(entry.name))
            line.bind(overlays.getOverlayElement(entry.name));
        all = all && line.element();
    }
    statsLines.found = all;
}

void ExampleFrameListener::refreshStats()
{
    try
    {
        findStatsLines();
        StatsLines& lines = statsLines;
        // The four frame-rate lines are written only when all four exist; after
        // them each line is written in turn, and the first one that does not
        // exist ends the writing, leaving the lines after it as they are.
        if (!lines.average.element() || !lines.current.element() || !lines.best.element() || !lines.worst.element())
            return;

        // Until the window has measured a figure it holds a start value (a
        // rate of 0, a best frame rate of 0 and a worst of 999, a best frame
        // time of 999999 ms); such a figure is shown as "-".
        const RenderTarget::FrameStats& stats = window->getStatistics();
        const bool rated = stats.lastFPS > 0;
        const bool timed = stats.bestFrameTime != unmeasuredFrameTime;
        vantrel::CaptionText text;
        auto rate = [&](Real fps) -> vantrel::CaptionText& { return rated ? text.real(fps) : text.text(unmeasured); };
        auto time = [&](unsigned long ms) -> vantrel::CaptionText& {
            return timed ? text.count(ms).text(" ms") : text.text(unmeasured);
        };

        text.clear().text("Average FPS: ");
        rate(stats.avgFPS);
        lines.average.show(text);

        text.clear().text("Current FPS: ");
        rate(stats.lastFPS);
        if (rated)
            text.text(" - ").fixed(1000.0 / double(stats.lastFPS), 2).text("ms");
        lines.current.show(text);

        text.clear().text("Best FPS: ");
        rate(stats.bestFPS).text(" ");
        time(stats.bestFrameTime);
        lines.best.show(text);

        text.clear().text("Worst FPS: ");
        rate(stats.worstFPS).text(" ");
        time(stats.worstFrameTime);
        lines.worst.show(text);

        if (!lines.triangles.element())
            return;
        lines.triangles.show(text.clear().text("Triangle Count: ").count(stats.triangleCount));
        if (!lines.batches.element())
            return;
        lines.batches.show(text.clear().text("Batch Count: ").count(stats.batchCount));
        if (!lines.status.element())
            return;
        lines.status.show(statusText);
    }
    catch (...)
    {
        // Any failure leaves the captions not yet written as they are.
    }
}

bool ExampleFrameListener::handleKeyboard(const FrameEvent&)
{
    if (input.keyboard)
    {
        const bool goOn = commands.run(*input.keyboard, input.keyPresses, toggleDelay);
        // Taken: another walk before the next capture sees only the held keys.
        input.keyPresses.clear();
        if (!goOn)
            return false;
    }
    if (showCameraDetails)
    {
        // Into the status text's own room (see the constructor).
        vantrel::CaptionText text;
        text.text("P: ").vector(camera->getDerivedPosition());
        text.text(" O: ").quaternion(camera->getDerivedOrientation());
        statusText.assign(text.data(), text.size());
    }
    return true;
}

void ExampleFrameListener::toggleStats()
{
    statsVisible = !statsVisible;
    setStatsVisible(statsVisible);
}

void ExampleFrameListener::cycleFiltering()
{
    switch (filterMode)
    {
    case TFO_BILINEAR:
        filterMode = TFO_TRILINEAR;
        anisotropy = 1;
        break;
    case TFO_TRILINEAR:
        filterMode = TFO_ANISOTROPIC;
        anisotropy = 8;
        break;
    case TFO_ANISOTROPIC:
        filterMode = TFO_BILINEAR;
        anisotropy = 1;
        break;
    default:
        break;
    }
    MaterialManager::getSingleton().setDefaultTextureFiltering(filterMode);
    MaterialManager::getSingleton().setDefaultAnisotropy(static_cast<unsigned int>(anisotropy));
    setStatsVisible(statsVisible);
    statusText = String("Texture filtering: ") + filteringName(filterMode);
}

void ExampleFrameListener::saveScreenshot()
{
    statusText = vantrel::writeScreenshot(*window, screenshotCount);
}

void ExampleFrameListener::cyclePolygonMode()
{
    static const PolygonMode modes[] = {PM_SOLID, PM_WIREFRAME, PM_POINTS};
    static const char* const names[] = {"solid", "wireframe", "points"};
    renderModeIndex = (renderModeIndex + 1) % 3;
    camera->setPolygonMode(modes[renderModeIndex]);
    statusText = String("Polygon mode: ") + names[renderModeIndex];
}

void ExampleFrameListener::changeTravelSpeed(int steps)
{
    vantrel::CaptionText text;
    text.text("Flying speed: ").real(flight.stepTravelSpeed(steps)).text(" units a second");
    statusText.assign(text.data(), text.size());
}

void ExampleFrameListener::toggleCameraDetails()
{
    showCameraDetails = !showCameraDetails;
    if (!showCameraDetails)
        statusText.clear();
}

bool ExampleFrameListener::handleMouse(const FrameEvent&)
{
    if (!input.mouse)
        return true;
    const OIS::MouseState& state = input.mouse->getMouseState();
    // A notch of the wheel is 120; a finer wheel's turns add up to notches.
    wheelTurn += state.Z.rel;
    if (const int notches = wheelTurn / wheelNotch)
    {
        wheelTurn -= notches * wheelNotch;
        changeTravelSpeed(notches);
    }
    if (state.buttonDown(OIS::MB_Right))
        flight.slide(state.X.rel, state.Y.rel);
    else
        flight.look(state.X.rel, state.Y.rel);
    return true;
}

void ExampleFrameListener::applyCameraMotion()
{
    ALLOW_DEPRECATED_BEGIN
    camera->yaw(flight.yawDelta);
    camera->pitch(flight.pitchDelta);
    camera->moveRelative(flight.translation);
    ALLOW_DEPRECATED_END
}

void ExampleFrameListener::setStatsVisible(bool show)
{
    if (!statsOverlay)
        return;
    if (show)
        statsOverlay->show();
    else
        statsOverlay->hide();
}

}
