#pragma once

// A program's whole main: runs the application and reports a failure the way
// the framework's programs do.
//
//     int main() { MyApp app; return vantrel::runApplication(app); }

#include <string>

namespace Ogre
{
class ExampleApplication;
}

namespace vantrel
{

/// The error box's title.
constexpr const char* errorBoxTitle = "An exception has occured!";

/// Runs the application (ExampleApplication::run) and catches whatever ends
/// it with an exception, so that no failure reaches std::terminate: the
/// input devices are let go, and the error box (titled errorBoxTitle, its
/// text also on standard error) shows the engine's full description and
/// where the configuration and the resources were looked for
/// (ExampleApplication::whereItLooked), or the text of an input library
/// failure, of a standard exception, or that the exception was of another
/// type. Returns the exit code: 0, also after a failure, once the user has
/// dismissed the box.
int runApplication(Ogre::ExampleApplication& app);

/// The text the error box shows for the exception being handled; call it
/// inside a catch block.
std::string describeCurrentFailure(const Ogre::ExampleApplication& app);

}
