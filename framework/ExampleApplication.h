#pragma once

#include <OgrePrerequisites.h>
#include <OgreString.h>

#include <memory>

namespace vantrel::platform
{
class LogFileClaim;
}

namespace Ogre
{

class Exception;
class ExampleFrameListener;
class OverlaySystem;

/// Base class of a demo application: runs a fixed start-up sequence of
/// overridable steps on the rendering root, hands over to the root's render
/// loop and tears everything down again in a fixed order.
///
/// Every step may throw Ogre::Exception, which passes through untouched.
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
    /// What the platform adds to the render loop: the window's messages
    /// (resize, close) and the end of the loop on Ctrl-C or SIGTERM.
    class PlatformHooks;
    std::unique_ptr<PlatformHooks> platformHooks;
    /// The log's name, held while the program runs, and the log manager made
    /// before the root (so that its log never echoes to the terminal); both
    /// outlive the root.
    std::unique_ptr<vantrel::platform::LogFileClaim> logClaim;
    std::unique_ptr<LogManager> logManager;
    bool askForSettingsAtStart = false;
    String startHint;
};

}
