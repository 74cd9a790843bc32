#pragma once

// The demo from its options to its end, the same on every platform; each
// platform's entry point reads the options and hands them over.

#include "DemoOptions.h"

#include <string>

/// Builds and shows the field until the user ends it. A failure is shown in
/// the platform's error box "An exception has occured!" (and on standard
/// error); a build that the user ends early ends the process on the spot.
/// `startHint`: how the program is meant to be started on this platform,
/// added to the report of a failure when a configuration file is missing.
/// Returns the exit code, 0.
int runDemo(const DemoOptions& options, const std::string& startHint);
