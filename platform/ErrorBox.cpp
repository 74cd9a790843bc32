#include "ErrorBox.h"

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
}

}
