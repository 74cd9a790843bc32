#pragma once

#include <string>

namespace vantrel::platform
{

/// A log file of this process's own in a folder that other instances of the
/// program may share: the first name ("Ogre.log") unless another running
/// instance holds it, else the first of "Ogre-2.log", "Ogre-3.log", ... that
/// none holds. Held by an advisory lock (flock) on the file until the claim
/// goes, which the system also drops when the process ends, however it ends.
/// The file is not truncated here: the one who opens it for writing does that
/// once the name is this process's.
///
/// A file that cannot be opened for writing (no such folder, no permission)
/// is claimed by name only, so that the caller can say why it cannot be
/// written. Outside POSIX the first name is taken as it is.
class LogFileClaim
{
public:
    /// `prefix` is put before each name (a folder ending in a separator, or empty).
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
    std::string first;
    std::string fileName;
    bool tookAnother = false;
    int descriptor = -1;
};

}
