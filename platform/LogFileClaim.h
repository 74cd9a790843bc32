#pragma once

#include <cstdint>
#include <string>

namespace vantrel::platform
{

/// A log file of this process's own in a folder that other instances of the
/// program may share: the first name ("Ogre.log") unless another running
/// instance holds it, else the first of "Ogre-2.log", "Ogre-3.log", ... that
/// none holds. Held by a lock on the file until the claim goes, which the
/// system also drops when the process ends, however it ends: on POSIX an
/// advisory lock (flock) on the whole file; on Windows an exclusive lock
/// (LockFileEx) on a range far past the file's end, which leaves the file
/// itself free for anyone to write. The file is not truncated here: the one
/// who opens it for writing does that once the name is this process's.
///
/// A file that cannot be opened for writing (no such folder, no permission)
/// is claimed by name only, so that the caller can say why it cannot be
/// written.
class LogFileClaim
{
public:
    /// `prefix` is put before each name (a folder ending in a separator, or
    /// empty); all three are UTF-8.
    LogFileClaim(const std::string& prefix, const std::string& stem, const std::string& extension);
    LogFileClaim(const LogFileClaim&) = delete;
    LogFileClaim& operator=(const LogFileClaim&) = delete;
    ~LogFileClaim();

    /// The name claimed, with the prefix.
    const std::string& name() const { return fileName; }
    /// Whether the first name was held by another instance, so that this one
    /// took another.
    bool firstTaken() const { return tookAnother; }
    /// The first name, with the prefix.
    const std::string& firstName() const { return first; }

private:
    enum class Attempt
    {
        held,          // locked now: the handle is kept
        heldByAnother, // another process holds the lock
        notOpened,     // cannot be opened for writing
    };
    /// Opens `name` for writing, creating it, and locks it without waiting.
    /// A file system without such locks counts as held.
    static Attempt lock(const std::string& name, std::intptr_t& handle);
    static void release(std::intptr_t handle);

    std::string first;
    std::string fileName;
    bool tookAnother = false;
    std::intptr_t handle = -1; // a descriptor, or a HANDLE on Windows
};

}
