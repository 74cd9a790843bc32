#pragma once

namespace Ogre
{
class Root;
}

namespace vantrel::platform
{

/// Shows the engine's settings dialog and, when the user accepts, makes the
/// choice the root's: the render system, and that system's options. Nothing
/// is saved. False when the user did not accept: Cancel, the window closed by
/// the window manager, or a stop signal (see StopSignals.h) meanwhile. Throws
/// the engine's exception when the dialog cannot be shown. The video modes
/// include the window sizes that fit the screen's work area inside a
/// window's frame; unless `startFromSaved` (the root holds saved settings), a
/// video mode that does not fit is replaced by the largest that does.
///
/// On X the dialog runs in a process of its own, forked from this one with
/// the root as it is, that hands the choice back through a pipe. The dialog's
/// toolkit does not take part in the window manager's close protocol, so its
/// close button ends the dialog's connection to the X server, and Xlib then
/// ends the process that made it; that way it is only the dialog's process.
/// It also keeps the dialog's libraries out of this process. There the
/// dialog's menus open on a click, Accept with no renderer chosen says so
/// beside the renderer's menu.
bool chooseSettings(Ogre::Root& root, bool startFromSaved);

}
