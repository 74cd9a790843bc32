#include "ExampleFrameListener.h"

#include "Deprecated.h"

#include <OgreCamera.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgreRenderWindow.h>
#include <OgreStringConverter.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayElement.h>
#include <Overlay/OgreOverlayManager.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace Ogre
{

namespace
{
// Single-precision constants widened to double, as the motion arithmetic uses them.
const double coastRate = 0.3f;   // speed factor lost per second once no key moves the camera
const double mouseFactor = 0.13f; // degrees (look) or units (slide) per pixel of mouse motion
// Frames longer than this are stalls (the process was stopped, the machine
// swapped, a window was dragged), not frames of an interactive program.
const Real longestOrdinaryFrame = 0.5f;

bool fileExists(const String& name)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(name, error));
}
}

ExampleFrameListener::ExampleFrameListener(RenderWindow* win, Camera* cam)
    : camera(cam)
    , translation(Vector3::ZERO)
    , speedFactor(0)
    , window(win)
    , statsVisible(true)
    , screenshotCount(0)
    , moveStep(0)
    , turnStep(0)
    , toggleDelay(0)
    , yawDelta(0)
    , pitchDelta(0)
    , filterMode(TFO_BILINEAR)
    , anisotropy(1)
    , renderModeIndex(0)
    , travelSpeed(100)
    , turnSpeed(36)
    , statsOverlay(nullptr)
    , inputManager(nullptr)
    , mouse(nullptr)
    , keyboard(nullptr)
    , joystick(nullptr)
    , previousFrameTime(0)
    , frameGraph(cam->getSceneManager())
{
    statsOverlay = OverlayManager::getSingleton().getByName("Core/DebugOverlay");

    LogManager::getSingleton().logMessage("*** Initializing OIS ***", LML_NORMAL, false);

    size_t windowHandle = 0;
    window->getCustomAttribute("WINDOW", &windowHandle);
    std::ostringstream handleText;
    handleText << windowHandle;
    OIS::ParamList params;
    params.insert(std::make_pair(std::string("WINDOW"), handleText.str()));
    // Left to itself the input library grabs the keyboard and the pointer for
    // the whole run on X: no other program gets a key (the desktop's own keys
    // included) and the pointer cannot leave the window. Without the grabs the
    // window reads the keys while it has the focus and the pointer's motion
    // while the pointer is over it, and the desktop stays usable.
    params.insert(std::make_pair(std::string("x11_keyboard_grab"), std::string("false")));
    params.insert(std::make_pair(std::string("x11_mouse_grab"), std::string("false")));
    params.insert(std::make_pair(std::string("x11_mouse_hide"), std::string("false")));

    inputManager = OIS::InputManager::createInputSystem(params);
    try
    {
        keyboard = static_cast<OIS::Keyboard*>(inputManager->createInputObject(OIS::OISKeyboard, false, ""));
        mouse = static_cast<OIS::Mouse*>(inputManager->createInputObject(OIS::OISMouse, false, ""));
    }
    catch (...)
    {
        // No destructor runs for a listener that was never made: let go of what
        // was made here, or the input system and the keyboard would stay
        // attached to the window, reading its keys, for the rest of the
        // program, the error dialog that reports this failure included.
        releaseInput();
        throw;
    }
    try
    {
        joystick = static_cast<OIS::JoyStick*>(inputManager->createInputObject(OIS::OISJoyStick, false, ""));
    }
    catch (...)
    {
        joystick = nullptr;
    }

    windowResized(window);
    if (statsOverlay)
        statsOverlay->show();
    platform::addWindowEventListener(window, this);
}

ExampleFrameListener::~ExampleFrameListener()
{
    platform::removeWindowEventListener(window, this);
    releaseInput();
}

void ExampleFrameListener::releaseInput()
{
    if (!inputManager)
        return;
    if (mouse)
        inputManager->destroyInputObject(mouse);
    if (keyboard)
        inputManager->destroyInputObject(keyboard);
    if (joystick)
        inputManager->destroyInputObject(joystick);
    OIS::InputManager::destroyInputSystem(inputManager);
    inputManager = nullptr;
}

void ExampleFrameListener::windowResized(RenderWindow* rw)
{
    // A window can still report a new size after its input was released.
    if (!inputManager)
        return;
    unsigned int width, height, depth;
    int left, top;
    rw->getMetrics(width, height, depth, left, top);
    const OIS::MouseState& state = mouse->getMouseState();
    state.width = static_cast<int>(width);
    state.height = static_cast<int>(height);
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

    keyboard->capture();
    mouse->capture();
    if (joystick)
        joystick->capture();

    const bool joystickBuffered = joystick ? joystick->buffered() : true;
    const bool unbuffered = !mouse->buffered() || !keyboard->buffered() || !joystickBuffered;
    const Real dt = evt.timeSinceLastFrame;
    Vector3 previousTranslation = translation;
    // Coasting repeats the last frame's translation on every frame. After a
    // stall that translation covers the whole stall, and repeating it on the
    // short frames that follow would fly the camera off; so it is cut down to
    // this frame's share of it, which goes on at the speed the camera had.
    if (previousFrameTime > longestOrdinaryFrame && dt < previousFrameTime)
        previousTranslation *= std::max(dt, Real(0)) / previousFrameTime;
    previousFrameTime = dt;

    if (unbuffered)
    {
        if (toggleDelay >= 0)
            toggleDelay -= dt;
        moveStep = travelSpeed * dt;
        turnStep = turnSpeed * dt;
        yawDelta = 0;
        pitchDelta = 0;
        translation = Vector3::ZERO;
    }

    if (!keyboard->buffered() && !handleKeyboard(evt))
        return false;
    if (!mouse->buffered() && !handleMouse(evt))
        return false;

    // Ramp up while something moves the camera; coast on the last motion otherwise.
    if (translation == Vector3::ZERO)
    {
        speedFactor = static_cast<Real>(speedFactor - dt * coastRate);
        translation = previousTranslation;
    }
    else
    {
        speedFactor += dt;
    }
    if (speedFactor > 1)
        speedFactor = 1;
    if (speedFactor < 0)
        speedFactor = 0;
    translation *= speedFactor;

    if (unbuffered)
        applyCameraMotion();
    return true;
}

bool ExampleFrameListener::frameEnded(const FrameEvent&)
{
    frameGraph.frameEnded();
    refreshStats();
    return true;
}

void ExampleFrameListener::refreshStats()
{
    static const String currentLabel = "Current FPS: ";
    static const String averageLabel = "Average FPS: ";
    static const String bestLabel = "Best FPS: ";
    static const String worstLabel = "Worst FPS: ";
    static const String trianglesLabel = "Triangle Count: ";
    static const String batchesLabel = "Batch Count: ";

    try
    {
        OverlayManager& overlays = OverlayManager::getSingleton();
        OverlayElement* average = overlays.getOverlayElement("Core/AverageFps", false);
        OverlayElement* current = overlays.getOverlayElement("Core/CurrFps", false);
        OverlayElement* best = overlays.getOverlayElement("Core/BestFps", false);
        OverlayElement* worst = overlays.getOverlayElement("Core/WorstFps", false);

        const RenderTarget::FrameStats& stats = window->getStatistics();
        char frameTime[64];
        std::snprintf(frameTime, sizeof frameTime, " - %.2fms", 1000.0 / double(stats.lastFPS));

        average->setCaption(averageLabel + StringConverter::toString(stats.avgFPS));
        current->setCaption(currentLabel + StringConverter::toString(stats.lastFPS) + frameTime);
        best->setCaption(bestLabel + StringConverter::toString(stats.bestFPS) + " " +
                         StringConverter::toString(stats.bestFrameTime) + " ms");
        worst->setCaption(worstLabel + StringConverter::toString(stats.worstFPS) + " " +
                          StringConverter::toString(stats.worstFrameTime) + " ms");

        overlays.getOverlayElement("Core/NumTris", false)
            ->setCaption(trianglesLabel + StringConverter::toString(stats.triangleCount));
        overlays.getOverlayElement("Core/NumBatches", false)
            ->setCaption(batchesLabel + StringConverter::toString(stats.batchCount));
        overlays.getOverlayElement("Core/DebugText", false)->setCaption(statusText);
    }
    catch (...)
    {
        // A missing element or any other failure leaves the captions as they are.
    }
}

bool ExampleFrameListener::handleKeyboard(const FrameEvent&)
{
    static bool showCameraDetails = false;

    const OIS::Keyboard& keys = *keyboard;
    if (isHeld(keys, Command::SlideLeft))
        translation.x = -moveStep;
    if (isHeld(keys, Command::SlideRight))
        translation.x = moveStep;
    if (isHeld(keys, Command::Forward))
        translation.z = -moveStep;
    if (isHeld(keys, Command::Back))
        translation.z = moveStep;
    if (isHeld(keys, Command::Up))
        translation.y = moveStep;
    if (isHeld(keys, Command::Down))
        translation.y = -moveStep;

    ALLOW_DEPRECATED_BEGIN
    if (isHeld(keys, Command::TurnRight))
        camera->yaw(Radian(-turnStep.valueDegrees() * Math::fDeg2Rad));
    if (isHeld(keys, Command::TurnLeft))
        camera->yaw(Radian(turnStep.valueDegrees() * Math::fDeg2Rad));
    ALLOW_DEPRECATED_END

    if (isHeld(keys, Command::Quit))
        return false;

    // The graph and the help toggle once per press, apart from the delay
    // that the other toggles share.
    if (graphKey.pressed(isHeld(keys, Command::ToggleFrameGraph)))
        frameGraph.toggle();
    if (helpKey.pressed(isHeld(keys, Command::ToggleKeyHelp)))
        keyHelp.toggle();

    if (isHeld(keys, Command::ToggleStats) && toggleDelay <= 0)
    {
        statsVisible = !statsVisible;
        setStatsVisible(statsVisible);
        toggleDelay = 1;
    }

    if (isHeld(keys, Command::CycleFiltering) && toggleDelay <= 0)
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
        toggleDelay = 1;
    }

    if (isHeld(keys, Command::Screenshot) && toggleDelay <= 0)
    {
        // Numbered from 1, skipping every name that is taken already, so that a
        // screenshot of an earlier run is never written over.
        String fileName;
        do
        {
            ++screenshotCount;
            std::ostringstream name;
            name << "screenshot_" << screenshotCount << ".png";
            fileName = name.str();
        } while (fileExists(fileName));
        try
        {
            window->writeContentsToFile(fileName);
            statusText = "Saved: " + fileName;
        }
        catch (const Exception& e)
        {
            // A picture that cannot be written (a read-only or vanished
            // working directory, a full disk) is no reason to end the session:
            // say so where the saved name would go, and keep rendering.
            statusText = "Screenshot not saved: " + fileName + ": " + e.getDescription();
            LogManager::getSingleton().logError(statusText);
            std::cerr << statusText << std::endl;
        }
        toggleDelay = 0.5;
    }

    if (isHeld(keys, Command::CyclePolygonMode) && toggleDelay <= 0)
    {
        static const PolygonMode modes[] = {PM_SOLID, PM_WIREFRAME, PM_POINTS};
        renderModeIndex = (renderModeIndex + 1) % 3;
        camera->setPolygonMode(modes[renderModeIndex]);
        toggleDelay = 0.5;
    }

    if (isHeld(keys, Command::CameraDetails) && toggleDelay <= 0)
    {
        toggleDelay = 0.5;
        showCameraDetails = !showCameraDetails;
        if (!showCameraDetails)
        {
            statusText.clear();
            return true;
        }
    }

    if (showCameraDetails)
    {
        statusText = "P: " + StringConverter::toString(camera->getDerivedPosition()) + " " +
                     "O: " + StringConverter::toString(camera->getDerivedOrientation());
    }
    return true;
}

bool ExampleFrameListener::handleMouse(const FrameEvent&)
{
    const OIS::MouseState& state = mouse->getMouseState();
    if (state.buttonDown(OIS::MB_Right))
    {
        translation.x = static_cast<Real>(translation.x + state.X.rel * mouseFactor);
        translation.y = static_cast<Real>(translation.y - state.Y.rel * mouseFactor);
    }
    else
    {
        const Real yawDegrees = static_cast<Real>(-state.X.rel * mouseFactor);
        const Real pitchDegrees = static_cast<Real>(-state.Y.rel * mouseFactor);
        yawDelta = Radian(yawDegrees * Math::fDeg2Rad);
        pitchDelta = Radian(pitchDegrees * Math::fDeg2Rad);
    }
    return true;
}

void ExampleFrameListener::applyCameraMotion()
{
    ALLOW_DEPRECATED_BEGIN
    camera->yaw(yawDelta);
    camera->pitch(pitchDelta);
    camera->moveRelative(translation);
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
