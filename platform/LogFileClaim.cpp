#include "LogFileClaim.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vantrel::platform
{

namespace
{
// Beyond this many instances in one folder the last name is shared.
constexpr int mostInstances = 99;
}

LogFileClaim::LogFileClaim(const std::string& prefix, const std::string& stem, const std::string& extension)
    : first(prefix + stem + extension)
    , fileName(first)
{
#if !defined(_WIN32)
    for (int n = 1; n <= mostInstances; ++n)
    {
        const std::string candidate = n == 1 ? first : prefix + stem + "-" + std::to_string(n) + extension;
        fileName = candidate;
        tookAnother = n > 1;
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return; // not writable: the caller says why, and no other instance's log is touched
        int locked;
        while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR)
        {
        }
        // Held now, or on a file system without such locks, where nothing
        // better can be done than taking the name.
        if (locked == 0 || errno != EWOULDBLOCK)
        {
            descriptor = fd;
            return;
        }
        close(fd);
    }
#endif
}

LogFileClaim::~LogFileClaim()
{
#if !defined(_WIN32)
    if (descriptor >= 0)
        close(descriptor);
#endif
}

}
