#include "SettingsDialog.h"

#include "WindowEvents.h"

#include <OgreConfigDialog.h>
#include <OgreException.h>
#include <OgreLogManager.h>
#include <OgreRenderSystem.h>
#include <OgreRoot.h>

#if !defined(_WIN32)
#include "StopSignals.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#endif

namespace vantrel::platform
{

#if defined(_WIN32)

bool chooseSettings(Ogre::Root& root)
{
    // The Win32 dialog selects the root's render system in its list; with
    // none chosen it shows an empty choice, and OK only asks for one. The
    // only one there is needs no choosing.
    const Ogre::RenderSystemList& systems = root.getAvailableRenderers();
    if (!root.getRenderSystem() && systems.size() == 1)
        root.setRenderSystem(systems.front());
    return settingsDialog()->display();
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

extern "C" int endDialogProcess(Display*)
{
    _exit(connectionLost);
}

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

// In the dialog's process: shows it and writes the choice, or the error, to
// `fd`, then ends the process without running anything of the parent's.
[[noreturn]] void runDialog(Ogre::Root& root, int fd)
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    XSetIOErrorHandler(endDialogProcess);
    std::string answer;
    int end = declined;
    try
    {
        if (settingsDialog()->display() && root.getRenderSystem())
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
        if (stopRequested() && !stopping)
        {
            kill(dialog, SIGTERM);
            stopping = true;
        }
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

bool chooseSettings(Ogre::Root& root)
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
        runDialog(root, channel[1]);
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
