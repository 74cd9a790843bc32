#pragma once

// Records how the code under test creates and destroys the OIS input system.
//
// The source file defines OIS::InputManager::createInputSystem(ParamList&),
// OIS::InputManager::destroyInputSystem and
// OIS::InputManager::createInputObject itself; in an executable that uses any
// function declared here, those definitions take the place of the library's
// (the static linker pulls the file in for these functions, and its symbols
// then win over the shared library's). Each of them records the call and
// forwards to the real OIS function, so the input system is the real one.
// Executables that use nothing from here are not affected.

#include <OISPrereqs.h>

namespace testing_support
{
class FakeInputFactory;

namespace input_system_trace
{

/// The parameter list of the last createInputSystem call.
const OIS::ParamList& lastParameters();
/// Input systems created and destroyed so far in this process.
int created();
int destroyed();
/// The next createInputSystem call records its parameters and then throws
/// OIS::Exception (E_General) instead of creating anything, as OIS does
/// when it cannot open the input system.
void refuseNextCreation();
/// The next input system that is created gets `factory` registered, and the
/// devices asked of it with no vendor (as the listener asks) are made by
/// `factory` instead of the real ones, until that system is destroyed. The
/// factory must outlive that input system.
void routeDevicesOfNextSystemTo(FakeInputFactory& factory);

}
}
