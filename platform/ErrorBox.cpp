#include "ErrorBox.h"

#include "StopSignals.h"
#include "XMessageBox.h"

#include <iostream>

namespace vantrel::platform
{

void showErrorBox(const std::string& caption, const std::string& text)
{
    std::cerr << caption << '\n' << text << std::endl;
    std::string failure;
    if (!showXMessageBox(caption, text, failure))
        std::cerr << "No dialog could be shown (" << failure << "); the message is above." << std::endl;
    // Asked to stop while the box waited: the program ends as that signal
    // ends a program that does not catch it.
    if (stopRequested())
        endByStopSignal();
}

}
