#include "ExampleApplication.h"

#include "Deprecated.h"
#include "EngineMedia.h"
#include "EngineWorkarounds.h"
#include "ExampleFrameListener.h"
#include "FrameworkMedia.h"
#include "LogFileClaim.h"
#include "PluginList.h"
#include "ScreenPlacement.h"
#include "SettingsDialog.h"
#include "ShaderGeneration.h"
#include "StopSignals.h"
#include "UserFiles.h"
#include "WindowEvents.h"
#include "WriteProblems.h"

#include <Ogre.h>
#include <OgreConfigFile.h>
#include <Overlay/OgreOverlaySystem.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <regex>

namespace Ogre
{

namespace
{
// The render system takes "Video Mode" apart as "<width> x <height>" without
// checking it, and makes a window of whatever it read ("800x600" gives a
// height of garbage, or an X error that ends the process). Refuse such a value
// with a clear message instead.
void requireReadableVideoMode(RenderSystem& renderSystem, const String& settingsFile)
{
    const ConfigOptionMap& options = renderSystem.getConfigOptions();
    const auto mode = options.find("Video Mode");
    if (mode == options.end())
        return;
    static const std::regex size(R"(\s*[1-9][0-9]{0,4} x [1-9][0-9]{0,4}(\s.*)?)");
    if (!std::regex_match(mode->second.currentValue, size))
        OGRE_EXCEPT(Exception::ERR_INVALIDPARAMS,
                    "Video Mode '" + mode->second.currentValue + "' is not a window size of the form '800 x 600'; " +
                        "correct it in " + settingsFile + " or delete that file to choose the settings again",
                    "ExampleApplication::openRenderWindow");
}

// The options that the render system offers a list of values for must hold
// one of them: it takes any text and reads what it can ("FSAA=abc" is no
// multisampling, "Full Screen=Maybe" a window) without a word. "Video Mode" is
// checked above instead: its list holds only the screen's own modes, and a
// window of any size is allowed. An empty value is an option left unset (the
// Win32 render system leaves "Colour Depth" so when ogre.cfg does not name
// it), which the render system fills in itself.
void requireOfferedValues(RenderSystem& renderSystem, const String& settingsFile)
{
    for (const auto& entry : renderSystem.getConfigOptions())
    {
        const ConfigOption& option = entry.second;
        const StringVector& values = option.possibleValues;
        if (option.name == "Video Mode" || values.empty() || option.currentValue.empty() ||
            std::find(values.begin(), values.end(), option.currentValue) != values.end())
            continue;
        String offered;
        for (const String& value : values)
            offered += (offered.empty() ? "'" : ", '") + value + "'";
        OGRE_EXCEPT(Exception::ERR_INVALIDPARAMS,
                    option.name + " '" + option.currentValue + "' is not one of the values it takes (" + offered +
                        "); correct it in " + settingsFile + " or delete that file to choose the settings again",
                    "ExampleApplication::openRenderWindow");
    }
}

// The Win32 render system makes a window that does not fit the screen's work
// area, frame and all, smaller than its video mode says, without a word.
void sayIfSmallerThanAsked(RenderSystem& renderSystem, const RenderWindow& window, const String& settingsFile)
{
    const ConfigOptionMap& options = renderSystem.getConfigOptions();
    const auto mode = options.find("Video Mode");
    unsigned width = 0, height = 0;
    if (window.isFullScreen() || mode == options.end() ||
        std::sscanf(mode->second.currentValue.c_str(), "%u x %u", &width, &height) != 2 ||
        (window.getWidth() >= width && window.getHeight() >= height))
        return;
    const String message = "the render window (" + StringConverter::toString(window.getWidth()) + " x " +
                           StringConverter::toString(window.getHeight()) + ") is smaller than its \"Video Mode\" (" +
                           StringConverter::toString(width) + " x " + StringConverter::toString(height) +
                           "): with its frame it does not fit the screen's work area, so the engine made it smaller; "
                           "a \"Video Mode\" in " + settingsFile + " that fits (the settings dialog offers them) "
                           "keeps its size";
    LogManager::getSingleton().logWarning(message);
    std::cerr << "Warning: " << message << std::endl;
}

// The render system that the saved settings name; empty when nothing is saved.
String savedRenderSystem(const String& settingsFile)
{
    ConfigFile saved;
    try
    {
        saved.load(settingsFile, "=", true);
    }
    catch (const Exception&)
    {
        return String(); // nothing saved yet
    }
    return saved.getSetting("Render System");
}

// The root's restoreConfig returns false, and the dialog comes back, when the
// saved settings name a render system that is not loaded; this says which, on
// standard error and in the log.
void sayIfSavedRenderSystemUnknown(Root& root, const String& settingsFile)
{
    const String name = savedRenderSystem(settingsFile);
    if (name.empty() || root.getRenderSystemByName(name))
        return;
    String loaded;
    for (const RenderSystem* system : root.getAvailableRenderers())
        loaded += (loaded.empty() ? "" : ", ") + system->getName();
    const String message = settingsFile + " names the render system '" + name + "', which is not loaded (loaded: " +
                           loaded + "); the settings dialog asks again";
    LogManager::getSingleton().logWarning(message);
    std::cerr << message << std::endl;
}

// Saves the settings as the root does, and says where and why when that fails
// (the root says only "Cannot create settings file.").
void saveSettings(Root& root, const String& settingsFile)
{
    try
    {
        root.saveConfig();
    }
    catch (const IOException& e)
    {
        const String reason = vantrel::whyNotWritable(settingsFile);
        OGRE_EXCEPT(Exception::ERR_CANNOT_WRITE_TO_FILE,
                    "Cannot save the render settings: " + settingsFile + " cannot be written in " +
                        vantrel::folderOf(settingsFile) + " (" + (reason.empty() ? e.getDescription() : reason) + ")",
                    "ExampleApplication::openRenderWindow");
    }
}

// The dialog starts with a render system chosen when the root holds none:
// the one the saved settings name, if it is loaded (the rest of them may have
// been refused); with nothing saved, the first one plugins.cfg loads (the
// default) or the only one. A saved one that is no longer loaded leaves the
// choice to the user among several: the dialog then shows no settings, and
// its Accept says that a renderer is to be chosen first.
void preselectRenderSystem(Root& root, const String& settingsFile)
{
    if (root.getRenderSystem())
        return;
    const RenderSystemList& loaded = root.getAvailableRenderers();
    if (loaded.empty())
        return;
    const String saved = savedRenderSystem(settingsFile);
    RenderSystem* chosen = saved.empty() ? loaded.front() : root.getRenderSystemByName(saved);
    if (!chosen && loaded.size() == 1)
        chosen = loaded.front();
    if (chosen)
        root.setRenderSystem(chosen);
}

// Asks the user for the render settings, starting from those the root holds
// (restored, or refused part of the way), and saves those the user accepts.
bool askForSettings(Root& root, const String& settingsFile, bool restored)
{
    preselectRenderSystem(root, settingsFile);
    if (!vantrel::platform::chooseSettings(root, restored))
        return false;
    saveSettings(root, settingsFile);
    return true;
}

// The folder the configuration files are read from, as an absolute path.
std::filesystem::path configurationFolder(const String& filePrefix)
{
    namespace fs = std::filesystem;
    std::error_code error;
    return fs::absolute(filePrefix.empty() ? fs::current_path(error) : fs::path(filePrefix), error);
}
}

class ExampleApplication::PlatformHooks
{
public:
    vantrel::platform::WindowMessages windowMessages;
    vantrel::platform::StopOnSignal stopOnSignal;
};

ExampleApplication::ExampleApplication()
    : root(nullptr)
    , overlaySystem(nullptr)
    , camera(nullptr)
    , sceneManager(nullptr)
    , frameListener(nullptr)
    , window(nullptr)
    , platformHooks(std::make_unique<PlatformHooks>())
{
}

ExampleApplication::~ExampleApplication()
{
    delete frameListener;
    frameListener = nullptr;
    shaderGeneration.reset();
    if (sceneManager)
        sceneManager->removeRenderQueueListener(overlaySystem);
    OGRE_DELETE overlaySystem;
    overlaySystem = nullptr;
    platformHooks->windowMessages.detach();
    if (root)
        root->removeFrameListener(&platformHooks->stopOnSignal);
    OGRE_DELETE root;
    root = nullptr;
}

void ExampleApplication::run()
{
    // Ctrl-C and SIGTERM end the program as Escape does, also while it starts.
    vantrel::platform::catchStopSignals();
    if (!prepare())
        return;
    window->setDeactivateOnFocusChange(false);
    root->addFrameListener(&platformHooks->stopOnSignal);
    root->startRendering();
    clearScene();
}

void ExampleApplication::releaseInput()
{
    if (frameListener)
        frameListener->releaseInput();
}

String ExampleApplication::whereItLooked(const Exception& e) const
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = configurationFolder(filePrefix);
    String text = "\nConfiguration files (plugins.cfg, ogre.cfg, resources.cfg) read from " + folder.string();
    if (settingsPrefix != filePrefix)
        text += "\nThat folder cannot be written: settings and log (ogre.cfg, Ogre.log) are kept in " +
                fs::absolute(fs::path(settingsPrefix), error).string();
    if (!startHint.empty() &&
        (!fs::exists(filePrefix + "plugins.cfg", error) || !fs::exists(filePrefix + "resources.cfg", error)))
        text += "\n" + startHint;

    // Without a root (it failed to start) there are no locations, and the
    // exception may come from a plug-in that is gone: its type is not asked.
    if (!ResourceGroupManager::getSingletonPtr() || !dynamic_cast<const FileNotFoundException*>(&e))
        return text;
    const String searched = vantrel::resourceLocationsSearched(folder);
    if (!searched.empty())
        text += "\nResource locations searched (from resources.cfg): " + searched;
    return text;
}

bool ExampleApplication::prepare()
{
    const String pluginsPath = filePrefix + "plugins.cfg";
    // Without its plug-in list the engine starts with no plug-ins and says so
    // only in its log; the render system then missing, or resources.cfg, would
    // be reported instead of the file that is missing first. Checked before
    // the root makes its log: a folder without it is not the program's, and
    // is left as it was.
    if (!std::filesystem::exists(pluginsPath))
        OGRE_EXCEPT(Exception::ERR_FILE_NOT_FOUND, "Cannot open file: " + pluginsPath, "ExampleApplication::prepare");
    settingsPrefix = filePrefix.empty() ? vantrel::platform::userFilesFolder() : filePrefix;
    // A log of this instance's own: another one running in the same folder
    // keeps its Ogre.log whole, and this one writes the next free name.
    logClaim = std::make_unique<vantrel::platform::LogFileClaim>(settingsPrefix, "Ogre", ".log");
    const String logFile = logClaim->name();
    if (logClaim->firstTaken())
        std::cerr << logClaim->firstName() << " is the log of another instance running in "
                  << vantrel::folderOf(logClaim->firstName()) << ": this one's log is " << logFile << std::endl;
    // The log file keeps everything; the terminal is spared the echo from the
    // first line on. The root makes a log manager of its own only when there
    // is none (a test may have made one).
    if (!LogManager::getSingletonPtr())
    {
        logManager = std::make_unique<LogManager>();
        logManager->createLog(logFile, true, false, false);
    }
    root = OGRE_NEW Root("", settingsPrefix + "ogre.cfg", logFile);
    // The plug-ins of plugins.cfg, as the root would load them; of the render
    // systems, those after the one the saved settings name wait until the
    // settings are asked for. A plug-in that cannot be loaded leaves no root,
    // as when the root's own loading throws.
    try
    {
        plugins = std::make_unique<vantrel::PluginList>(pluginsPath);
        plugins->loadFor(*root, askForSettingsAtStart ? String() : savedRenderSystem(settingsPrefix + "ogre.cfg"));
    }
    catch (...)
    {
        OGRE_DELETE root;
        root = nullptr;
        throw;
    }
    // The engine says nothing when it cannot write its log.
    const String logProblem = vantrel::whyNotWritable(logFile);
    if (!logProblem.empty())
        std::cerr << logFile << " cannot be written in " << vantrel::folderOf(logFile) << " (" << logProblem
                  << "): the engine's log is not kept" << std::endl;
    overlaySystem = OGRE_NEW OverlaySystem();

    declareResourceLocations();
    if (!openRenderWindow())
        return false;
    makeSceneManager();
    attachOverlaySystem();
    makeCamera();
    makeViewport();
    // A render system without fixed function (GL3Plus, GLES2) draws the
    // materials with shaders that the engine makes for them.
    shaderGeneration =
        vantrel::ShaderGeneration::startIfNeeded(*window, *sceneManager, vantrel::platform::engineMediaFolders());
    TextureManager::getSingleton().setDefaultNumMipmaps(5);
    attachResourceListener();
    loadResourceGroups();
    // Without its media the framework renders on, without the overlays they
    // hold; which are missing is said once, here.
    vantrel::reportMissingFrameworkMedia(configurationFolder(filePrefix));
    buildScene();
    makeFrameListener();
    handOverToListener();
    return true;
}

void ExampleApplication::attachOverlaySystem()
{
    if (!sceneManager)
        OGRE_EXCEPT(Exception::ERR_INVALID_STATE, "makeSceneManager made no scene manager",
                    "ExampleApplication::prepare");
    // An override may have added it already, or not: either way it is there once.
    sceneManager->removeRenderQueueListener(overlaySystem);
    sceneManager->addRenderQueueListener(overlaySystem);
}

void ExampleApplication::setWindowSize(unsigned width, unsigned height)
{
    windowWidth = width;
    windowHeight = height;
}

void ExampleApplication::setCameraStart(const Vector3& position, const Vector3& lookAt)
{
    cameraStart = position;
    cameraLookAt = lookAt;
}

void ExampleApplication::addKey(const char* input, const char* help, OIS::KeyCode key, std::function<void()> action,
                                vantrel::Trigger trigger)
{
    if (frameListener)
    {
        frameListener->addKey(input, help, key, std::move(action), trigger);
        return;
    }
    pendingKeys.push_back({input, help, key, std::move(action), trigger});
}

void ExampleApplication::addFrameWork(const String& name, vantrel::FrameWork work)
{
    if (frameListener)
        frameListener->addFrameWork(name, std::move(work));
    else
        pendingWork.emplace_back(name, std::move(work));
}

void ExampleApplication::handOverToListener()
{
    if (pendingKeys.empty() && pendingWork.empty())
        return;
    if (!frameListener)
        OGRE_EXCEPT(Exception::ERR_INVALID_STATE,
                    "keys or frame work were added, but makeFrameListener made no frame listener to give them to",
                    "ExampleApplication::prepare");
    for (PendingKey& key : pendingKeys)
        frameListener->addKey(key.input, key.help, key.key, std::move(key.action), key.trigger);
    pendingKeys.clear();
    for (auto& work : pendingWork)
        frameListener->addFrameWork(work.first, std::move(work.second));
    pendingWork.clear();
}

bool ExampleApplication::openRenderWindow()
{
    // Without a render system there is nothing to choose: the settings dialog
    // would come up empty (and the one on X ends the process when its empty
    // renderer menu is opened).
    if (root->getAvailableRenderers().empty())
        OGRE_EXCEPT(Exception::ERR_INVALID_STATE,
                    "No render system is loaded: " + filePrefix + "plugins.cfg" +
                        " names no render system plug-in (such as RenderSystem_GL)",
                    "ExampleApplication::openRenderWindow");

    const String settingsFile = settingsPrefix + "ogre.cfg";
    sayIfSavedRenderSystemUnknown(*root, settingsFile);
    auto restore = [this] {
        try
        {
            return root->restoreConfig();
        }
        catch (const Exception& e)
        {
            // Saved settings that the render system does not accept are
            // refused like missing ones: the dialog asks again, and the file
            // stays as it is unless the user accepts new settings.
            LogManager::getSingleton().logWarning("saved render settings refused: " + e.getDescription());
            return false;
        }
    };
    bool restored = restore();
    // Refused with some render systems still waiting: the dialog offers them
    // all, and the saved settings are read again with all of them loaded.
    if (!restored && plugins && plugins->restWaiting())
    {
        plugins->loadRest(*root);
        restored = restore();
    }
    // Asked for, the dialog also comes when the settings were restored; the
    // root's way of showing it fills it in with them.
    if ((!restored || askForSettingsAtStart) && !askForSettings(*root, settingsFile, restored))
        return false;
    if (windowWidth && windowHeight)
        root->getRenderSystem()->setConfigOption("Video Mode", StringConverter::toString(windowWidth) + " x " +
                                                                   StringConverter::toString(windowHeight));
    requireReadableVideoMode(*root->getRenderSystem(), settingsFile);
    requireOfferedValues(*root->getRenderSystem(), settingsFile);
    ALLOW_DEPRECATED_BEGIN
    window = root->initialise(true, windowTitle, StringUtil::BLANK);
    ALLOW_DEPRECATED_END
    platformHooks->windowMessages.attach(root, window);

    // A window larger than the screen is the user's choice, and it stays; its
    // top-left corner is kept on the screen, where the input starts.
    const vantrel::platform::ScreenFit fit = vantrel::platform::keepTopLeftCornerOnScreen(window);
    if (fit.larger)
    {
        const String message =
            "the render window (" + StringConverter::toString(window->getWidth()) + " x " +
            StringConverter::toString(window->getHeight()) + ") is larger than the screen (" +
            StringConverter::toString(fit.screenWidth) + " x " + StringConverter::toString(fit.screenHeight) +
            "): part of it, the statistics panel with it, is off the screen; a smaller \"Video Mode\" in " +
            settingsPrefix + "ogre.cfg fits";
        LogManager::getSingleton().logWarning(message);
        std::cerr << "Warning: " << message << std::endl;
    }
    sayIfSmallerThanAsked(*root->getRenderSystem(), *window, settingsFile);
    return true;
}

void ExampleApplication::makeSceneManager()
{
    ALLOW_DEPRECATED_BEGIN
    sceneManager = root->createSceneManager(ST_GENERIC, "ExampleSMInstance");
    ALLOW_DEPRECATED_END
    sceneManager->addRenderQueueListener(overlaySystem);
}

void ExampleApplication::makeCamera()
{
    camera = sceneManager->createCamera("PlayerCam");
    ALLOW_DEPRECATED_BEGIN
    camera->setPosition(cameraStart);
    camera->lookAt(cameraLookAt);
    ALLOW_DEPRECATED_END
    camera->setNearClipDistance(5);
}

void ExampleApplication::makeFrameListener()
{
    frameListener = new ExampleFrameListener(window, camera);
    frameListener->setStatsVisible(true);
    root->addFrameListener(frameListener);
}

void ExampleApplication::clearScene()
{
}

void ExampleApplication::makeViewport()
{
    Viewport* viewport = window->addViewport(camera, 0, 0, 0, 1, 1);
    viewport->setBackgroundColour(ColourValue(0, 0, 0, 1));
    camera->setAspectRatio(Real(viewport->getActualWidth()) / Real(viewport->getActualHeight()));
    // When the window is resized the viewport changes size with it; the camera
    // then takes the new proportions, so the picture is never stretched.
    camera->setAutoAspectRatio(true);
}

void ExampleApplication::declareResourceLocations()
{
    vantrel::engineguards::prepareEmbeddedArchives();
    ConfigFile config;
    config.load(filePrefix + "resources.cfg", "\t:=", true);

    ResourceGroupManager& groups = ResourceGroupManager::getSingleton();
    ALLOW_DEPRECATED_BEGIN
    ConfigFile::SectionIterator sections = config.getSectionIterator();
    while (sections.hasMoreElements())
    {
        const String groupName = sections.peekNextKey();
        const ConfigFile::SettingsMultiMap* settings = sections.getNext();
        for (const auto& setting : *settings)
            groups.addResourceLocation(setting.second, setting.first, groupName, false, true);
    }
    ALLOW_DEPRECATED_END
}

void ExampleApplication::attachResourceListener()
{
}

void ExampleApplication::loadResourceGroups()
{
    ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
}

}
