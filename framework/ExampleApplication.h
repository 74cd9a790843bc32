#pragma once

#include "CommandTable.h"
#include "ExampleFrameListener.h"
#include "StatusLine.h"

#include <OgrePrerequisites.h>
#include <OgreString.h>
#include <OgreVector.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel
{
class PluginList;
class ShaderGeneration;
}

namespace vantrel::platform
{
class LogFileClaim;
}

namespace Ogre
{

class Exception;
class OverlaySystem;

/// Base class of a demo application: runs a fixed start-up sequence of
/// overridable steps on the rendering root, hands over to the root's render
/// loop and tears everything down again in a fixed order.
///
/// Every step may throw Ogre::Exception, which passes through untouched;
/// vantrel::runApplication (RunApplication.h) runs an application and shows
/// what ended it in the error box.
///
/// Beside the steps, a program sets in code what it needs of the start
/// (window title and size, where the camera starts) and adds what it does
/// every frame, keys of its own and a status line, without a listener of its
/// own: see the setters and add* functions below.
class ExampleApplication
{
public:
    ExampleApplication();
    ExampleApplication(const ExampleApplication&) = delete;
    ExampleApplication& operator=(const ExampleApplication&) = delete;
    virtual ~ExampleApplication();

    /// Starts up, renders until the frame listener ends the loop, then clears
    /// the scene. Returns at once when the user cancelled the settings dialog.
    virtual void run();

    /// Lets go of the keyboard and mouse, as a closed window does. The entry
    /// function calls it before it shows an error, so that the error dialog
    /// can receive the user's keys and clicks.
    void releaseInput();

    /// What a user needs beside the engine's description of an error to find
    /// its cause: the folder the configuration files were read from and, when
    /// a file or resource was not found, the resource locations that were
    /// searched; when a configuration file is missing, the start hint (see
    /// setStartHint). Each on a line of its own, each line starting with a line
    /// break.
    String whereItLooked(const Exception& e) const;

    /// What whereItLooked adds when plugins.cfg or resources.cfg is missing
    /// from the working directory: how the program is meant to be started.
    void setStartHint(const String& hint) { startHint = hint; }

    /// Whether start-up shows the settings dialog even when saved settings
    /// exist; the dialog then starts from the saved values. Off by default.
    void setAskForSettings(bool ask) { askForSettingsAtStart = ask; }

    /// The render window's title; "OGRE Render Window" by default.
    void setWindowTitle(const String& title) { windowTitle = title; }
    /// The render window's size in pixels, in place of the "Video Mode" of
    /// the saved or chosen settings (which ogre.cfg keeps as it is); by
    /// default the settings' size.
    void setWindowSize(unsigned width, unsigned height);
    /// Where the camera starts and the point it looks at; by default
    /// (0, 0, 500) looking at (0, 0, -300).
    void setCameraStart(const Vector3& position, const Vector3& lookAt);

    /// A key of the program's own, added to the frame listener's command
    /// table once it is made (see ExampleFrameListener::addKey); callable
    /// from the constructor on, buildScene included.
    void addKey(const char* input, const char* help, OIS::KeyCode key, std::function<void()> action,
                vantrel::Trigger trigger = vantrel::Trigger::Press);
    /// Work for the start of every frame, timed as its own stage of the
    /// frame-time graph under `name` (see ExampleFrameListener::addFrameWork);
    /// callable from the constructor on.
    void addFrameWork(const String& name, vantrel::FrameWork work);
    /// The program's own line of text at the window's top-left corner, in
    /// the framework's font: `statusLine().show("paused")`. Shows once the
    /// resources are loaded (from buildScene on).
    vantrel::StatusLine& statusLine() { return userLine; }

protected:
    /// The start-up sequence; false when the user cancelled the settings dialog.
    virtual bool prepare();
    /// Restores or asks for the render settings, then creates the window.
    virtual bool openRenderWindow();
    virtual void makeSceneManager();
    virtual void makeCamera();
    virtual void makeFrameListener();
    virtual void buildScene() = 0;
    virtual void clearScene();
    virtual void makeViewport();
    /// Registers every location listed in "resources.cfg".
    virtual void declareResourceLocations();
    /// Hook that runs just before the resource groups are initialised.
    virtual void attachResourceListener();
    virtual void loadResourceGroups();

    Root* root;
    OverlaySystem* overlaySystem;
    Camera* camera;
    SceneManager* sceneManager;
    ExampleFrameListener* frameListener;
    RenderWindow* window;
    String filePrefix;

private:
    /// Draws the overlays in whatever scene manager makeSceneManager made
    /// (once, also when an override added the overlay system itself).
    void attachOverlaySystem();
    /// Hands the keys and the frame work added so far to the frame listener.
    void handOverToListener();

    /// What the platform adds to the render loop: the window's messages
    /// (resize, close) and the end of the loop on Ctrl-C or SIGTERM.
    class PlatformHooks;
    std::unique_ptr<PlatformHooks> platformHooks;
    /// The plug-ins of plugins.cfg; render systems that the saved settings do
    /// not need are loaded only when the settings are asked for.
    std::unique_ptr<vantrel::PluginList> plugins;
    /// The engine's run-time shader system, while the render system needs it.
    std::unique_ptr<vantrel::ShaderGeneration> shaderGeneration;
    /// The log's name, held while the program runs, and the log manager made
    /// before the root (so that its log never echoes to the terminal); both
    /// outlive the root.
    std::unique_ptr<vantrel::platform::LogFileClaim> logClaim;
    std::unique_ptr<LogManager> logManager;
    bool askForSettingsAtStart = false;
    /// Where ogre.cfg and Ogre.log are: filePrefix, or the user's own folder
    /// when the program cannot write the working directory (see UserFiles.h).
    String settingsPrefix;
    String startHint;
    String windowTitle = "OGRE Render Window";
    unsigned windowWidth = 0, windowHeight = 0; // 0: the settings' size
    Vector3 cameraStart = Vector3(0, 0, 500);
    Vector3 cameraLookAt = Vector3(0, 0, -300);
    struct PendingKey
    {
        const char* input;
        const char* help;
        OIS::KeyCode key;
        std::function<void()> action;
        vantrel::Trigger trigger;
    };
    std::vector<PendingKey> pendingKeys;
    std::vector<std::pair<String, vantrel::FrameWork>> pendingWork;
    vantrel::StatusLine userLine;
};

}
