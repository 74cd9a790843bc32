#pragma once

#include <Bites/OgreWindowEventUtilities.h> // the engine's window-event listener
#include <OgreFrameListener.h>
#include <OgreString.h>
#include <OgreTexture.h>

#include "CommandTable.h"
#include "FlightModel.h"
#include "FlightRecorder.h"
#include "FrameTimeGraph.h"
#include "InputDevices.h"
#include "KeyHelp.h"
#include "OverlayCaption.h"

#include <functional>
#include <utility>
#include <vector>

namespace vantrel
{
/// Work of a program's own, done at the start of every frame.
using FrameWork = std::function<void(const Ogre::FrameEvent&)>;
}

namespace Ogre
{

class Overlay;

/// Frame listener that flies a free camera with the keyboard and the mouse,
/// read once a frame, carries out the command keys (each press counted, however
/// short) and keeps the statistics overlay current. It attaches its input devices to the render window when it is
/// made and lets go of them when the window closes or the listener goes.
///
/// Each step is a thin layer over a piece of its own: the devices
/// (InputDevices), the camera's motion (FlightModel) and the command keys
/// (CommandTable, which the key help lists), and the flight's recording and
/// replay (FlightRecorder). A program adds keys of its own
/// with addKey (or as rows of `commands`, in a derived listener's
/// constructor) and work of its own for every frame with addFrameWork.
class ExampleFrameListener : public FrameListener, public OgreBites::WindowEventListener
{
public:
    ExampleFrameListener(RenderWindow* window, Camera* camera);
    ExampleFrameListener(const ExampleFrameListener&) = delete;
    ExampleFrameListener& operator=(const ExampleFrameListener&) = delete;

    /// Polls the devices, turns this frame's input into camera motion (the
    /// mouse first, then the keys) and moves the camera; false ends the
    /// render loop.
    bool frameRenderingQueued(const FrameEvent& evt) override;
    /// Rewrites the statistics overlay; always true.
    bool frameEnded(const FrameEvent& evt) override;
    /// Does the work added with addFrameWork, in the order added; always true.
    bool frameStarted(const FrameEvent& evt) override;
    ~ExampleFrameListener() override;

    /// Writes the window's statistics and the status text into the seven
    /// lines of the statistics overlay, each only when its text changed.
    virtual void refreshStats();
    /// Reads the keyboard through the command table, and takes the presses
    /// counted since the last capture; false when the program is to end.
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
    /// The listener goes on rendering, with no input.
    void releaseInput();

    /// The frame-time graph (key G) and the key help (key H).
    vantrel::FrameTimeGraph& frameTimeGraph() { return frameGraph; }
    vantrel::KeyHelp& keyHelpPanel() { return keyHelp; }
    /// The camera's flight, recorded (F9) and replayed (F10).
    vantrel::FlightRecorder& flightRecorder() { return recorder; }
    /// Every input the listener answers, in the order the keyboard handler reads them.
    const vantrel::CommandTable& commandTable() const { return commands; }

    /// A key of the program's own: one row after the others in the command
    /// table, which the key help (H) lists. `input` and `help` are the texts
    /// the help shows ("Space", "pause the orbit"); they are not copied, so
    /// they must outlive the listener (string literals do). By default the
    /// action runs once per press; Held runs it every frame the key is down,
    /// Delayed as R and P do (again after half a second while held).
    void addKey(const char* input, const char* help, OIS::KeyCode key, std::function<void()> action,
                vantrel::Trigger trigger = vantrel::Trigger::Press);

    /// Work to do at the start of every frame (in frameStarted), after the
    /// work added before it. All of it is timed as the program's own stage of
    /// the frame-time graph (G), which its legend names `name`; the names of
    /// several are joined with " + ". A derived listener that overrides
    /// frameStarted calls this class's to keep them.
    void addFrameWork(const String& name, vantrel::FrameWork work);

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
    vantrel::FlightRecorder recorder;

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
    std::vector<vantrel::FrameWork> frameWork;
    String frameWorkNames;
    /// The wheel's turn not yet taken as a speed step, and one notch of it.
    int wheelTurn = 0;
    static constexpr int wheelNotch = 120;
};

}
