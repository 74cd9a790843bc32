#pragma once

#include <OgreFrameListener.h>
#include <OgreMath.h>
#include <OgreString.h>
#include <OgreTexture.h>
#include <OgreVector.h>

#include <OIS.h>

#include "FrameTimeGraph.h"
#include "KeyBindings.h"
#include "KeyHelp.h"
#include "WindowEvents.h"

namespace Ogre
{

class Overlay;

/// Frame listener that flies a free camera with the unbuffered keyboard and
/// mouse, carries out the command keys and keeps the statistics overlay
/// current. It attaches its input devices to the render window when it is
/// made and lets go of them when the window closes or the listener goes.
class ExampleFrameListener : public FrameListener, public platform::WindowEventListener
{
public:
    ExampleFrameListener(RenderWindow* window, Camera* camera);
    ExampleFrameListener(const ExampleFrameListener&) = delete;
    ExampleFrameListener& operator=(const ExampleFrameListener&) = delete;

    /// Polls the devices, turns this frame's input into camera motion and
    /// moves the camera; false ends the render loop.
    bool frameRenderingQueued(const FrameEvent& evt) override;
    /// Rewrites the statistics overlay; always true.
    bool frameEnded(const FrameEvent& evt) override;
    ~ExampleFrameListener() override;

    virtual void refreshStats();
    /// Reads the keyboard; false when the program is to end.
    virtual bool handleKeyboard(const FrameEvent& evt);
    /// Reads the mouse: look, or slide while the right button is held.
    virtual bool handleMouse(const FrameEvent& evt);
    virtual void applyCameraMotion();
    /// Shows or hides the statistics overlay, if there is one.
    virtual void setStatsVisible(bool show);

    /// Hands the window's size to the mouse, which bounds its position by it.
    void windowResized(RenderWindow* rw) override;
    /// Lets go of the input devices when the render window closes.
    void windowClosed(RenderWindow* rw) override;

    /// Destroys the devices and the input system unless that happened already.
    void releaseInput();

    /// The frame-time graph (key G) and the key help (key H).
    FrameTimeGraph& frameTimeGraph() { return frameGraph; }
    KeyHelp& keyHelpPanel() { return keyHelp; }

protected:
    Camera* camera;
    Vector3 translation;
    Real speedFactor;
    RenderWindow* window;
    bool statsVisible;
    String statusText;
    uint32 screenshotCount;
    Real moveStep;
    Degree turnStep;
    Real toggleDelay;
    Radian yawDelta;
    Radian pitchDelta;
    TextureFilterOptions filterMode;
    int32 anisotropy;
    int32 renderModeIndex;
    Real travelSpeed;
    Degree turnSpeed;
    Overlay* statsOverlay;
    OIS::InputManager* inputManager;
    OIS::Mouse* mouse;
    OIS::Keyboard* keyboard;
    OIS::JoyStick* joystick;
    /// Length of the previous frame in seconds, to tell a stall from an ordinary frame.
    Real previousFrameTime;
    FrameTimeGraph frameGraph;
    KeyHelp keyHelp;
    KeyPress graphKey;
    KeyPress helpKey;
};

}
