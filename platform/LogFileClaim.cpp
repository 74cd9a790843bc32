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
    for (int n = 1; n <= mostInstances; ++n)
    {
        fileName = n == 1 ? first : prefix + stem + "-" + std::to_string(n) + extension;
        tookAnother = n > 1;
        // Not writable: the caller says why, and no other instance's log is touched.
        if (lock(fileName, handle) != Attempt::heldByAnother)
            return;
    }
}

LogFileClaim::~LogFileClaim()
{
    if (handle != -1)
        release(handle);
}

#if !defined(_WIN32)

LogFileClaim::Attempt LogFileClaim::lock(const std::string& name, std::intptr_t& handle)
{
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return Attempt::notOpened;
    int locked;
    while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR)
    {
    }
    // Held now, or on a file system without such locks, where nothing
    // better can be done than taking the name.
    if (locked == 0 || errno != EWOULDBLOCK)
    {
        handle = fd;
        return Attempt::held;
    }
    close(fd);
    return Attempt::heldByAnother;
}

void LogFileClaim::release(std::intptr_t handle)
{
    close(static_cast<int>(handle));
}

#endif

}
