#include "SettingsDialog.h"

#include "VideoModes.h"
#include "WindowEvents.h"

#include <OgreConfigDialog.h>
#include <OgreException.h>
#include <OgreLogManager.h>
#include <OgreRenderSystem.h>
#include <OgreRoot.h>

#if !defined(_WIN32)
#include "StopSignals.h"

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>
#endif

namespace vantrel::platform
{

namespace
{
// The render systems' options, which they offer only to be read: the dialog
// lists the video modes from them.
struct OptionsOf : Ogre::RenderSystem
{
    static Ogre::ConfigOptionMap& of(Ogre::RenderSystem& system)
    {
        return system.*(&OptionsOf::mOptions);
    }
};

// Adds to every render system's video modes the window sizes that fit the
// screen. Unless the settings were saved, a video mode that does not fit is
// replaced by the largest that does: the first start then opens a window that
// lies on the screen, frame and all.
void offerSizesThatFit(Ogre::Root& root, bool startFromSaved)
{
    const WindowRoom room = roomOnTheScreen();
    if (!room.width)
        return;
    for (Ogre::RenderSystem* system : root.getAvailableRenderers())
    {
        Ogre::ConfigOptionMap& options = OptionsOf::of(*system);
        const auto mode = options.find("Video Mode");
        if (mode == options.end())
            continue;
        Ogre::ConfigOption& option = mode->second;
        option.possibleValues = withSizesThatFit(option.possibleValues, room);
        const std::string largest = largestThatFits(option.possibleValues, room);
        if (!startFromSaved && !videoModeFits(option.currentValue, room) && !largest.empty())
            option.currentValue = largest;
    }
}

}

#if defined(_WIN32)

bool chooseSettings(Ogre::Root& root, bool startFromSaved)
{
    // The Win32 dialog selects the root's render system in its list; with
    // none chosen it shows an empty choice, and OK only asks for one. The
    // only one there is needs no choosing.
    const Ogre::RenderSystemList& systems = root.getAvailableRenderers();
    if (!root.getRenderSystem() && systems.size() == 1)
        root.setRenderSystem(systems.front());
    Ogre::ConfigDialog* dialog = settingsDialog();
    offerSizesThatFit(root, startFromSaved);
    return dialog->display();
}

#else

namespace
{
// How the dialog's process ends.
enum DialogEnd
{
    accepted = 0,
    declined = 1,
    failed = 2,           // the dialog could not be shown; the pipe has the reason
    connectionLost = 3,   // its connection to the X server ended (the window manager closed it)
};

// Xlib ends the process itself if this handler returns, so it leaves first with a code the parent
// can recognise. _exit skips the exit handlers and static destructors copied from the parent.
extern "C" int endDialogProcess(Display*)
{
    _exit(connectionLost);
}

// write() may take only part of the text, so the loop continues from `done`. An interrupted call
// is repeated; any other error ends the writing.
void writeAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();)
    {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// The dialog's toolkit (Xt with the Athena widgets) opens a menu while the
// press on its button is held and chooses the entry under the release; a
// click, released on the button, closed the menu again at once. With these
// resources a release on the menu's button keeps the menu open, the entry
// under the pointer is marked as it moves, and a click on an entry chooses it
// (anywhere else closes the menu). The toolkit reads them from the file named
// by $XENVIRONMENT, which it reads after the user's own resources.
const char* const dialogResources = R"(OGRE*SimpleMenu.translations: #override \n\
    <Motion>: highlight() \n\
    <BtnUp>: vantrelMenuRelease()
)";

// The few toolkit functions used, from the toolkit the dialog's component
// loaded; this process does not link it.
struct Toolkit
{
    decltype(&XtSetLanguageProc) setLanguageProc = nullptr;
    decltype(&XtDisplayToApplicationContext) displayToApplicationContext = nullptr;
    decltype(&XtAppAddActionHook) appAddActionHook = nullptr;
    decltype(&XtAppAddActions) appAddActions = nullptr;
    decltype(&XtCallActionProc) callActionProc = nullptr;
    decltype(&XtName) name = nullptr;
    decltype(&XtParent) parent = nullptr;
    decltype(&XtWindow) window = nullptr;
    decltype(&XtNameToWidget) nameToWidget = nullptr;
    decltype(&XtGetValues) getValues = nullptr;
    decltype(&XtSetValues) setValues = nullptr;
    Ogre::Root* root = nullptr;
};
Toolkit toolkit;

// The widgets' resource that holds their text (XtNlabel).
char labelResource[] = "label";

// What the renderer's menu button shows: a render system's name once one is chosen.
bool rendererChosen(Widget menuButton)
{
    String label = nullptr;
    Arg get;
    XtSetArg(get, labelResource, &label);
    toolkit.getValues(menuButton, &get, 1);
    if (!label)
        return false;
    for (const Ogre::RenderSystem* system : toolkit.root->getAvailableRenderers())
        if (system->getName() == label)
            return true;
    return false;
}

// Before each action of the dialog: Accept with no renderer chosen, which the
// dialog ignores without a word, says beside the renderer's menu what is missing.
extern "C" void beforeAction(Widget widget, XtPointer, String action, XEvent*, String*, Cardinal*)
{
    if (std::strcmp(action, "notify") != 0 || std::strcmp(toolkit.name(widget), "acceptButton") != 0)
        return;
    const Widget form = toolkit.parent(toolkit.parent(widget));
    const Widget renderer = toolkit.nameToWidget(form, "Menu");
    const Widget label = toolkit.nameToWidget(form, "topLabel");
    if (!renderer || !label || rendererChosen(renderer))
        return;
    static char missing[] = "Choose a renderer first:";
    Arg set;
    XtSetArg(set, labelResource, missing);
    toolkit.setValues(label, &set, 1);
}

// Whether a point of the screen lies on the window.
bool onWindow(Display* display, ::Window window, int x, int y)
{
    ::Window root = 0, child = 0;
    int left = 0, top = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!window || !XGetGeometry(display, window, &root, &left, &top, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(display, window, root, 0, 0, &left, &top, &child))
        return false;
    return x >= left && y >= top && x < left + int(width) && y < top + int(height);
}

// A button released over a menu: on the menu's own button (the click that
// opened it) it stays open; elsewhere it closes, choosing the entry marked
// under the pointer if there is one, as the toolkit's menu does.
extern "C" void menuRelease(Widget menu, XEvent* event, String*, Cardinal*)
{
    if (event->type == ButtonRelease &&
        onWindow(event->xbutton.display, toolkit.window(toolkit.parent(menu)), event->xbutton.x_root,
                 event->xbutton.y_root))
        return;
    for (const char* action : {"MenuPopdown", "notify", "unhighlight"})
        toolkit.callActionProc(menu, action, event, nullptr, 0);
}

// Called as the toolkit opens its display, before the dialog's widgets are
// made: the one moment at which the dialog's application context can be told
// of the hook and the action above. The language is left as the toolkit would
// take it.
extern "C" String onOpeningDisplay(Display* display, String language, XtPointer)
{
    const XtAppContext context = toolkit.displayToApplicationContext(display);
    toolkit.appAddActionHook(context, beforeAction, nullptr);
    static XtActionsRec actions[] = {{const_cast<char*>("vantrelMenuRelease"), menuRelease}};
    toolkit.appAddActions(context, actions, 1);
    if (language && *language)
        return language;
    static char none[] = "";
    char* fromEnvironment = std::getenv("LANG");
    return fromEnvironment ? fromEnvironment : none;
}

// In the dialog's process, before it is shown: the hook and the action, and
// the resources that use the action, in a file in memory. Without the
// toolkit's functions nothing is changed: the dialog then works as it came.
void adjustToolkit(Ogre::Root& root)
{
    void* xt = dlopen("libXt.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xt)
        return;
    auto find = [xt](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(xt, name));
        return function != nullptr;
    };
    toolkit.root = &root;
    if (!find(toolkit.setLanguageProc, "XtSetLanguageProc") ||
        !find(toolkit.displayToApplicationContext, "XtDisplayToApplicationContext") ||
        !find(toolkit.appAddActionHook, "XtAppAddActionHook") || !find(toolkit.appAddActions, "XtAppAddActions") ||
        !find(toolkit.callActionProc, "XtCallActionProc") || !find(toolkit.name, "XtName") ||
        !find(toolkit.parent, "XtParent") || !find(toolkit.window, "XtWindow") ||
        !find(toolkit.nameToWidget, "XtNameToWidget") || !find(toolkit.getValues, "XtGetValues") ||
        !find(toolkit.setValues, "XtSetValues"))
        return;
    const int resources = memfd_create("vantrel-dialog-resources", 0);
    if (resources < 0)
        return;
    writeAll(resources, dialogResources);
    setenv("XENVIRONMENT", ("/proc/self/fd/" + std::to_string(resources)).c_str(), 1);
    toolkit.setLanguageProc(nullptr, onOpeningDisplay, nullptr);
}

// In the dialog's process: shows it and writes the choice, or the error, to
// `fd`, then ends the process without running anything of the parent's.
[[noreturn]] void runDialog(Ogre::Root& root, bool startFromSaved, int fd)
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    XSetIOErrorHandler(endDialogProcess);
    std::string answer;
    int end = declined;
    try
    {
        Ogre::ConfigDialog* dialog = settingsDialog();
        offerSizesThatFit(root, startFromSaved);
        adjustToolkit(root);
        if (dialog->display() && root.getRenderSystem())
        {
            const Ogre::RenderSystem& system = *root.getRenderSystem();
            answer = system.getName() + "\n";
            for (const auto& option : system.getConfigOptions())
                answer += option.first + "=" + option.second.currentValue + "\n";
            end = accepted;
        }
    }
    catch (const Ogre::Exception& e)
    {
        answer = e.getDescription();
        end = failed;
    }
    writeAll(fd, answer);
    _exit(end);
}

// Everything the dialog's process writes, until it closes the pipe. On a stop
// signal the process is ended.
std::string readAnswer(int fd, pid_t dialog)
{
    std::string answer;
    bool stopping = false;
    for (;;)
    {
        // `stopping` makes sure the signal is sent once; reading then goes on until the pipe
        // closes.
        if (stopRequested() && !stopping)
        {
            kill(dialog, SIGTERM);
            stopping = true;
        }
        // The 100 ms limit bounds how long a stop signal that arrives just before poll() goes
        // unnoticed. A timeout or an interrupted poll leads back to the check above.
        pollfd wait = {fd, POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return answer;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
}

void throwSystemError(const char* what)
{
    OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR,
                std::string("The settings dialog cannot be shown: ") + what + ": " + std::strerror(errno),
                "platform::chooseSettings");
}
}

bool chooseSettings(Ogre::Root& root, bool startFromSaved)
{
    int channel[2];
    if (pipe(channel) != 0)
        throwSystemError("pipe");
    // Output still buffered would be written twice, once by each process.
    std::fflush(nullptr);
    const pid_t dialog = fork();
    if (dialog < 0)
    {
        close(channel[0]);
        close(channel[1]);
        throwSystemError("fork");
    }
    if (dialog == 0)
    {
        close(channel[0]);
        runDialog(root, startFromSaved, channel[1]);
    }
    close(channel[1]);
    const std::string answer = readAnswer(channel[0], dialog);
    close(channel[0]);
    int status = 0;
    while (waitpid(dialog, &status, 0) < 0 && errno == EINTR)
    {
    }

    Ogre::LogManager& log = Ogre::LogManager::getSingleton();
    const int end = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (end == failed)
    {
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALID_STATE, answer, "platform::chooseSettings");
    }
    if (end == connectionLost)
        log.logMessage("The settings dialog was closed by the window manager: taken as Cancel");
    else if (end != accepted && end != declined)
        log.logWarning("The settings dialog ended without an answer (" +
                       (WIFSIGNALED(status) ? std::string("signal ") + strsignal(WTERMSIG(status))
                                            : "exit code " + std::to_string(end)) +
                       "): taken as Cancel");
    if (end != accepted || stopRequested())
        return false;

    std::istringstream lines(answer);
    std::string name, line;
    std::getline(lines, name);
    Ogre::RenderSystem* system = root.getRenderSystemByName(name);
    if (!system)
        return false;
    root.setRenderSystem(system);
    while (std::getline(lines, line))
    {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            system->setConfigOption(line.substr(0, equals), line.substr(equals + 1));
    }
    return true;
}

#endif

}
