// The error box on Windows: the system's message box, task-modal, so that the
// program's other windows take no input while it waits.

#include "ErrorBox.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <iostream>

namespace vantrel::platform
{

void showErrorBox(const std::string& caption, const std::string& text)
{
    std::cerr << caption << '\n' << text << std::endl;
    if (MessageBoxA(NULL, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL) == 0)
        std::cerr << "No dialog could be shown (error " << GetLastError() << "); the message is above."
                  << std::endl;
}

}
