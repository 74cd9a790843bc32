#include "ErrorBox.h"

#include <SDL_messagebox.h>

#include <iostream>

namespace platform
{

void showErrorBox(const std::string& caption, const std::string& text)
{
    std::cerr << caption << '\n' << text << std::endl;
    // Needs no SDL_Init and no window manager; fails at once without a display.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
}

}
