#pragma once

#include <Bites/OgreWindowEventUtilities.h> // the engine's window-event listener
#include <OgreFrameListener.h>
#include <OgreString.h>
#include <OgreTexture.h>

#include "CommandTable.h"
#include "FlightModel.h"
#include "FrameTimeGraph.h"
#include "InputDevices.h"
#include "KeyHelp.h"
#include "OverlayCaption.h"

namespace Ogre
{

class Overlay;

/// Frame listener that flies a free camera with the unbuffered keyboard and
/// mouse, carries out the command keys and keeps the statistics overlay
/// current. It attaches its input devices to the render window when it is
/// made and lets go of them when the window closes or the listener goes.
///
/// Each step is a thin layer over a piece of its own: the devices
/// (InputDevices), the camera's motion (FlightModel) and the command keys
/// (CommandTable, which the key help lists). A derived listener adds keys of
/// its own as rows of `commands`, in its constructor.
class ExampleFrameListener : public FrameListener, public OgreBites::WindowEventListener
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

    /// Writes the window's statistics and the status text into the seven
    /// lines of the statistics overlay, each only when its text changed.
    virtual void refreshStats();
    /// Reads the keyboard through the command table; false when the program is to end.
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
    vantrel::FrameTimeGraph& frameTimeGraph() { return frameGraph; }
    vantrel::KeyHelp& keyHelpPanel() { return keyHelp; }
    /// Every input the listener answers, in the order the keyboard handler reads them.
    const vantrel::CommandTable& commandTable() const { return commands; }

protected:
    Camera* camera;
    /// The camera's motion: this frame's translation, look angles and steps, the speed ramp.
    vantrel::FlightModel flight;
    RenderWindow* window;
    bool statsVisible;
    String statusText;
    uint32 screenshotCount;
    Real toggleDelay;
    TextureFilterOptions filterMode;
    int32 anisotropy;
    int32 renderModeIndex;
    Overlay* statsOverlay;
    vantrel::InputDevices input;
    vantrel::CommandTable commands;
    vantrel::FrameTimeGraph frameGraph;
    vantrel::KeyHelp keyHelp;

private:
    /// The statistics overlay's lines, looked up by name until all are found.
    struct StatsLines
    {
        vantrel::OverlayCaption average, current, best, worst, triangles, batches, status;
        bool found = false;
    };

    void findStatsLines();
    void addCommands();
    void toggleStats();
    void cycleFiltering();
    void saveScreenshot();
    void cyclePolygonMode();
    void toggleCameraDetails();
    /// Steps the flying speed (see FlightModel::travelSpeeds) and says the new one on the status line.
    void changeTravelSpeed(int steps);

    StatsLines statsLines;
    /// The wheel's turn not yet taken as a speed step, and one notch of it.
    int wheelTurn = 0;
    static constexpr int wheelNotch = 120;
};

}
